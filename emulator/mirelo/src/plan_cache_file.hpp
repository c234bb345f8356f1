// The binary layout of a saved plan cache, and its reading and writing.
//
// Every integer is stored in the host's byte order, with no gaps:
//
//   u32 capacity | u64 N | N x (u64 hash, u64 uid) | u64 N | N x (u64 hash, i64 time)
//
// The first list is the content of the cache, each key with the solution it
// stores; the second gives each of those keys the time of its last use, in
// nanoseconds since 1970. A file of N lines is exactly 20 + 32 N bytes.
//
// Files come from outside the process, so the reader trusts nothing in them:
// each count is checked against the bytes actually present before anything
// is sized by it, and a file that breaks the layout is refused whole. The
// writer never writes through the path (see whole_file.hpp): a failed write
// leaves the saved cache as it was, and a link at the path is replaced.
//
// This layer uses nothing but the standard library and POSIX, so that the
// fuzz target can compile it with whole_file.cpp alone.
#ifndef MIRELO_EMULATOR_PLAN_CACHE_FILE_HPP
#define MIRELO_EMULATOR_PLAN_CACHE_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mirelo::emulator {

struct PlanCacheFileLine {
  uint64_t hash;
  uint64_t uid;
  int64_t time; // Last use, in nanoseconds since 1970.

  friend bool operator==(const PlanCacheFileLine&, const PlanCacheFileLine&) = default;
};

struct PlanCacheFileContents {
  uint32_t capacity = 0;
  // In the order of the file's first list.
  std::vector<PlanCacheFileLine> lines;

  friend bool operator==(const PlanCacheFileContents&, const PlanCacheFileContents&) = default;
};

/// The size of a file of \p lineCount lines.
constexpr uint64_t planCacheFileSize(uint64_t lineCount) { return 20 + 32 * lineCount; }

/// Parses the whole content of a file. Accepts exactly the files that keep
/// the layout: a capacity above 0, at most that many lines, equal counts, no
/// key twice, the same keys in both lists (in any order), and no byte after
/// the time list. Returns null and fills \p contents when the bytes are such
/// a file; otherwise returns why not and leaves \p contents as it was.
/// Nothing it allocates is larger than \p bytes.
const char* parsePlanCacheFile(std::span<const unsigned char> bytes,
                               PlanCacheFileContents& contents);

/// The bytes of \p contents in the layout, both lists in the order of
/// `contents.lines`.
std::vector<unsigned char> serializePlanCacheFile(const PlanCacheFileContents& contents);

/// Reads and parses the file at \p path, as parsePlanCacheFile does;
/// anything but a regular file that can be read whole is refused too,
/// without blocking on a FIFO.
const char* readPlanCacheFile(const char* path, PlanCacheFileContents& contents);

/// Creates or replaces the file at \p path with \p contents, through a new
/// file renamed over the path. Returns null on success, otherwise why the
/// file could not be written; the path then holds what it held before. A
/// FIFO, device or directory at the path is refused without blocking.
const char* writePlanCacheFile(const char* path, const PlanCacheFileContents& contents);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_PLAN_CACHE_FILE_HPP
