#include "plan_cache_file.hpp"

#include <cstring>
#include <limits>
#include <unordered_map>

#include "whole_file.hpp"

namespace mirelo::emulator {
namespace {

constexpr size_t kHeaderBytes = sizeof(uint32_t) + sizeof(uint64_t);
constexpr size_t kEntryBytes = 2 * sizeof(uint64_t);

// No valid file is larger: a cache holds at most 2^32 - 1 lines.
constexpr uint64_t kLargestFile = planCacheFileSize(std::numeric_limits<uint32_t>::max());

// Takes fixed-size fields off the front of a byte range. The caller checks
// the size beforehand; take() never reads past the end regardless.
class FieldReader {
public:
  explicit FieldReader(std::span<const unsigned char> bytes) : mBytes(bytes) {}

  template <typename T> T take() {
    T value{};
    if (mBytes.size() - mOffset >= sizeof(T))
      std::memcpy(&value, mBytes.data() + mOffset, sizeof(T));
    mOffset += sizeof(T);
    return value;
  }

private:
  std::span<const unsigned char> mBytes;
  size_t mOffset = 0;
};

template <typename T> void put(std::vector<unsigned char>& out, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

} // namespace

const char* parsePlanCacheFile(std::span<const unsigned char> bytes,
                               PlanCacheFileContents& contents) {
  if (bytes.size() < kHeaderBytes)
    return "the file ends inside its header";
  FieldReader reader(bytes);
  const uint32_t capacity = reader.take<uint32_t>();
  const uint64_t count = reader.take<uint64_t>();
  if (capacity == 0)
    return "the capacity is 0";
  // The count is bounded by the bytes present before anything is sized by
  // it: a garbage count must not decide how much memory is taken.
  if (count > (bytes.size() - kHeaderBytes) / kEntryBytes)
    return "the line count is more than the file holds";
  if (count > capacity)
    return "the file holds more lines than its capacity";
  // count <= capacity < 2^32, so the size cannot wrap.
  if (bytes.size() < planCacheFileSize(count))
    return "the file ends before its time list does";
  if (bytes.size() > planCacheFileSize(count))
    return "the file has bytes after its time list";

  std::vector<PlanCacheFileLine> lines;
  lines.reserve(count);
  // Where each key stands in the first list.
  std::unordered_map<uint64_t, size_t> positions;
  positions.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t hash = reader.take<uint64_t>();
    const uint64_t uid = reader.take<uint64_t>();
    if (!positions.emplace(hash, lines.size()).second)
      return "a key occurs twice in the line list";
    lines.push_back({hash, uid, 0});
  }

  if (reader.take<uint64_t>() != count)
    return "the counts of the two lists differ";
  std::vector<bool> timed(count, false);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t hash = reader.take<uint64_t>();
    const int64_t time = reader.take<int64_t>();
    const auto found = positions.find(hash);
    if (found == positions.end())
      return "the time list names a key the line list lacks";
    if (timed[found->second])
      return "a key occurs twice in the time list";
    timed[found->second] = true;
    lines[found->second].time = time;
  }
  // Equal counts, distinct keys and every time entry matched: both lists
  // hold the same keys.

  contents.capacity = capacity;
  contents.lines = std::move(lines);
  return nullptr;
}

std::vector<unsigned char> serializePlanCacheFile(const PlanCacheFileContents& contents) {
  const uint64_t count = contents.lines.size();
  std::vector<unsigned char> out;
  out.reserve(planCacheFileSize(count));
  put(out, contents.capacity);
  put(out, count);
  for (const PlanCacheFileLine& line : contents.lines) {
    put(out, line.hash);
    put(out, line.uid);
  }
  put(out, count);
  for (const PlanCacheFileLine& line : contents.lines) {
    put(out, line.hash);
    put(out, line.time);
  }
  return out;
}

const char* readPlanCacheFile(const char* path, PlanCacheFileContents& contents) {
  std::vector<unsigned char> bytes;
  if (const char* why = readWholeRegularFile(path, kLargestFile,
                                             "the file is larger than any plan cache", bytes))
    return why;
  return parsePlanCacheFile(bytes, contents);
}

const char* writePlanCacheFile(const char* path, const PlanCacheFileContents& contents) {
  return replaceWholeFile(path, serializePlanCacheFile(contents));
}

} // namespace mirelo::emulator
