#include "kernel_cache_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace mirelo::emulator {
namespace {

constexpr char kMagic[8] = {'M', 'I', 'R', 'E', 'L', 'O', 'K', 'C'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = sizeof(kMagic) + 2 * sizeof(uint32_t);
constexpr size_t kCheckBytes = sizeof(uint64_t);
constexpr size_t kLengthBytes = sizeof(uint16_t);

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

  template <typename T> T take() {
    T value{};
    std::memcpy(&value, mBytes.data() + mOffset, sizeof(T));
    mOffset += sizeof(T);
    return value;
  }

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

bool isPrintableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKernelNameBytes)
    return false;
  for (char c : name)
    if (c < 0x20 || c > 0x7e)
      return false;
  return true;
}

// Closes a descriptor and removes a file on every path that does not keep
// them.
class TemporaryFile {
public:
  explicit TemporaryFile(std::string path) : mPath(std::move(path)) {}
  ~TemporaryFile() {
    if (mFd >= 0)
      ::close(mFd);
    if (!mKept)
      std::remove(mPath.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file from the template path (ending in XXXXXX); never
  // opens an existing file or follows a link.
  bool create() {
    mFd = ::mkstemp(mPath.data());
    mKept = mFd < 0; // nothing to remove when nothing was created
    return mFd >= 0;
  }

  bool writeAll(std::span<const unsigned char> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(mFd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0)
        return false;
      done += static_cast<size_t>(written);
    }
    return true;
  }

  bool close() {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

  bool renameTo(const char* path) {
    if (std::rename(mPath.c_str(), path) != 0)
      return false;
    mKept = true;
    return true;
  }

private:
  std::string mPath;
  int mFd = -1;
  bool mKept = true;
};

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
  const std::span<const unsigned char> body = bytes.first(bytes.size() - kCheckBytes);
  uint64_t check;
  std::memcpy(&check, bytes.data() + body.size(), kCheckBytes);
  if (check != fnv1a(body))
    return "the file is damaged or cut short (its check does not match)";

  FieldReader reader(body);
  reader.takeText(sizeof(kMagic));
  if (reader.take<uint32_t>() != kVersion)
    return "the file has a version this library cannot read";
  const uint32_t count = reader.take<uint32_t>();
  // Every entry takes at least a length and one character: a garbage count
  // must not decide how much memory is taken.
  if (count > reader.remaining() / (kLengthBytes + 1))
    return "the name count is more than the file holds";

  std::vector<std::string> parsed;
  parsed.reserve(count);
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
  names = std::move(parsed);
  return nullptr;
}

std::vector<unsigned char> serializeKernelCacheFile(const std::vector<std::string>& names) {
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
  writer.put(fnv1a(std::span<const unsigned char>(out).first(writer.written())));
  return out;
}

const char* readKernelCacheFile(const char* path, std::vector<std::string>& names) {
  // O_NONBLOCK: a pipe at the path must not hang the caller; the check
  // below then refuses it as no regular file.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return "the file cannot be opened";
  struct stat info {};
  const char* why = nullptr;
  std::vector<unsigned char> bytes;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "no regular file at the path";
  } else if (static_cast<uint64_t>(info.st_size) > kMaxKernelCacheFileBytes) {
    why = "the file is larger than any kernel cache";
  } else {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      done += static_cast<size_t>(got);
    }
    if (done != bytes.size())
      why = "the file cannot be read whole";
  }
  ::close(fd);
  return why != nullptr ? why : parseKernelCacheFile(bytes, names);
}

const char* writeKernelCacheFile(const char* path, const std::vector<std::string>& names) {
  const std::vector<unsigned char> bytes = serializeKernelCacheFile(names);
  TemporaryFile file(std::string(path) + ".XXXXXX");
  if (!file.create())
    return "the file cannot be created";
  if (!file.writeAll(bytes) || !file.close())
    return "the file cannot be written";
  if (!file.renameTo(path))
    return "the file cannot be put in place";
  return nullptr;
}

} // namespace mirelo::emulator
