/*
 * Converts a list of kernel names to the saved-cache byte layout and back, and moves those bytes
 * to and from a path through the whole_file helpers. serializeKernelCacheFile sizes the buffer in
 * one pass, fills it field by field with FieldWriter, then appends the hash of everything written.
 * parseKernelCacheFile checks the size, the magic and the hash first, then walks the body with
 * FieldReader, bounding every read by the bytes left. readKernelCacheFile and writeKernelCacheFile
 * add only the file step: a size-capped read of a regular file, or a whole replacement of the
 * path.
 */
#include "kernel_cache_file.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "whole_file.hpp"

namespace mirelo::emulator {
namespace {

constexpr char kMagic[8] = {'M', 'I', 'R', 'E', 'L', 'O', 'K', 'C'};
constexpr uint32_t kVersion = 1;
// Magic, version and count take 8 + 4 + 4 = 16 bytes, so with the 8-byte check an empty cache file
// is exactly 24 bytes long.
constexpr size_t kHeaderBytes = sizeof(kMagic) + 2 * sizeof(uint32_t);
constexpr size_t kCheckBytes = sizeof(uint64_t);
constexpr size_t kLengthBytes = sizeof(uint16_t);

// Folds each byte in order into the hash with an xor and then a multiply that wraps modulo 2^64,
// so changed, dropped or reordered bytes change the result; an empty range returns the starting
// value.
uint64_t fnv1a(std::span<const unsigned char> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Takes fixed-size fields off the front of a byte range; the caller checks
// that enough bytes remain.
class FieldReader {
public:
  explicit FieldReader(std::span<const unsigned char> bytes) : mBytes(bytes) {}

  size_t remaining() const { return mBytes.size() - mOffset; }

  // memcpy instead of a cast, so a field at an odd offset is read without alignment trouble; the
  // value keeps the host's byte order.
  template <typename T> T take() {
    T value{};
    std::memcpy(&value, mBytes.data() + mOffset, sizeof(T));
    mOffset += sizeof(T);
    return value;
  }

  // The view points into the caller's bytes and is valid only as long as they are.
  std::string_view takeText(size_t length) {
    std::string_view text(reinterpret_cast<const char*>(mBytes.data() + mOffset), length);
    mOffset += length;
    return text;
  }

private:
  std::span<const unsigned char> mBytes;
  size_t mOffset = 0;
};

// Writes fixed-size fields and texts one after another into a buffer sized
// beforehand.
class FieldWriter {
public:
  explicit FieldWriter(std::vector<unsigned char>& out) : mOut(out) {}

  // Never grows the buffer: serializeKernelCacheFile sizes it exactly before any field is put.
  void putBytes(const void* bytes, size_t count) {
    std::memcpy(mOut.data() + mOffset, bytes, count);
    mOffset += count;
  }
  template <typename T> void put(T value) { putBytes(&value, sizeof(T)); }
  size_t written() const { return mOffset; }

private:
  std::vector<unsigned char>& mOut;
  size_t mOffset = 0;
};

// Only bytes 0x20 to 0x7e pass; where char is signed, bytes above 0x7f read as negative and fail
// the first test, so any non-ASCII byte is refused either way.
bool isPrintableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKernelNameBytes)
    return false;
  for (char c : name)
    if (c < 0x20 || c > 0x7e)
      return false;
  return true;
}

} // namespace

bool isValidKernelName(const std::string& name) {
  return isPrintableName(name);
}

const char* parseKernelCacheFile(std::span<const unsigned char> bytes,
                                 std::vector<std::string>& names) {
  if (bytes.size() < kHeaderBytes + kCheckBytes)
    return "the file ends inside its header";
  if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
    return "not a kernel cache of this library";
  // The check covers every byte before it, magic included, and is compared before any field of the
  // body is read.
  const std::span<const unsigned char> body = bytes.first(bytes.size() - kCheckBytes);
  uint64_t check;
  std::memcpy(&check, bytes.data() + body.size(), kCheckBytes);
  if (check != fnv1a(body))
    return "the file is damaged or cut short (its check does not match)";

  FieldReader reader(body);
  // Skips the magic, already compared above.
  reader.takeText(sizeof(kMagic));
  if (reader.take<uint32_t>() != kVersion)
    return "the file has a version this library cannot read";
  // Example: with 30 bytes left after the count, at most 30 / 3 = 10 names fit, so a count of 11
  // is refused before anything is reserved.
  const uint32_t count = reader.take<uint32_t>();
  // Every entry takes at least a length and one character: a garbage count
  // must not decide how much memory is taken.
  if (count > reader.remaining() / (kLengthBytes + 1))
    return "the name count is more than the file holds";

  std::vector<std::string> parsed;
  parsed.reserve(count);
  // Views into `bytes`, which outlives the loop, so duplicates are found without copying names.
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (reader.remaining() < kLengthBytes)
      return "the file ends inside a name";
    const uint16_t length = reader.take<uint16_t>();
    if (length > reader.remaining())
      return "the file ends inside a name";
    const std::string_view name = reader.takeText(length);
    if (!isPrintableName(name))
      return "a kernel name is empty, too long or not printable";
    if (!seen.insert(name).second)
      return "a kernel name occurs twice";
    parsed.emplace_back(name);
  }
  if (reader.remaining() != 0)
    return "the file has bytes after its last name";
  // `names` is touched only here, so every refusal above leaves it as it was.
  names = std::move(parsed);
  return nullptr;
}

std::vector<unsigned char> serializeKernelCacheFile(const std::vector<std::string>& names) {
  // Example: names "ab" and "c" give 16 + 8 + (2 + 2) + (2 + 1) = 31 bytes.
  size_t size = kHeaderBytes + kCheckBytes;
  for (const std::string& name : names)
    size += kLengthBytes + name.size();
  std::vector<unsigned char> out(size);
  FieldWriter writer(out);
  writer.putBytes(kMagic, sizeof(kMagic));
  writer.put(kVersion);
  writer.put(static_cast<uint32_t>(names.size()));
  for (const std::string& name : names) {
    writer.put(static_cast<uint16_t>(name.size()));
    writer.putBytes(name.data(), name.size());
  }
  // Hashes exactly what has been written so far, the same range parseKernelCacheFile compares
  // against.
  writer.put(fnv1a(std::span<const unsigned char>(out).first(writer.written())));
  return out;
}

const char* readKernelCacheFile(const char* path, std::vector<std::string>& names) {
  std::vector<unsigned char> bytes;
  if (const char* why = readWholeRegularFile(path, kMaxKernelCacheFileBytes,
                                             "the file is larger than any kernel cache", bytes))
    return why;
  return parseKernelCacheFile(bytes, names);
}

const char* writeKernelCacheFile(const char* path, const std::vector<std::string>& names) {
  return replaceWholeFile(path, serializeKernelCacheFile(names));
}

} // namespace mirelo::emulator
