// What the fuzz targets of the emulator's file readers share: a watch on the
// largest heap allocation a read makes, so that a size taken from the file
// before it is checked shows up as a failure, and a per-process scratch file
// the reader reads each input from (in memory, see scratch_file.hpp).
#ifndef MIRELO_FUZZ_FILE_READER_HARNESS_HPP
#define MIRELO_FUZZ_FILE_READER_HARNESS_HPP

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "scratch_file.hpp"

namespace mirelo::fuzz {

class FileReaderHarness {
public:
  // Call once, from LLVMFuzzerInitialize. `target` names the target in
  // failure reports and the scratch file in /proc/self/fd listings.
  static void initialize(const char* target) {
    sTarget = target;
    __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease);
    sScratch.emplace(target);
  }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", sTarget, what);
    std::abort();
  }

  // Runs `read` and fails when anything it allocated exceeds `limit` bytes.
  template <typename Read> static const char* watched(size_t limit, Read read) {
    sLargest = 0;
    sWatching = true;
    const char* why = read();
    sWatching = false;
    if (sLargest > limit)
      fail("an allocation is larger than the file");
    return why;
  }

  // Replaces the scratch file's contents by `bytes` and returns its path.
  static const char* writeScratchFile(std::span<const unsigned char> bytes) {
    sScratch->replace(bytes);
    return sScratch->path().c_str();
  }

private:
  static void noteAllocation(const volatile void*, size_t size) {
    if (sWatching)
      sLargest = std::max(sLargest, size);
  }
  static void noteRelease(const volatile void*) {}

  static inline const char* sTarget = "fuzzer";
  static inline std::optional<ScratchFile> sScratch;
  static inline bool sWatching = false;
  static inline size_t sLargest = 0;
};

} // namespace mirelo::fuzz

#endif // MIRELO_FUZZ_FILE_READER_HARNESS_HPP
