// Fuzz target of the plan-cache file reader. Any bytes, given as a byte
// range and as a file on disk, must be refused or read the same way both
// times, without a crash, a leak or an allocation larger than the bytes; a
// file that is read must write back to the same contents and size.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "plan_cache_file.hpp"

namespace {

using mirelo::emulator::PlanCacheFileContents;

// The largest allocation made while sWatching is set.
bool sWatching = false;
size_t sLargest = 0;

void noteAllocation(const volatile void*, size_t size) {
  if (sWatching)
    sLargest = std::max(sLargest, size);
}

void noteRelease(const volatile void*) {}

// The file the reader reads each input from; one per process, so that
// parallel jobs do not share it.
std::string sPath;

void removeFile() { std::remove(sPath.c_str()); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "plan_cache_file_fuzzer: %s\n", what);
  std::abort();
}

// Runs a read and checks that nothing it allocated exceeds `limit` bytes.
template <typename Read> const char* watched(size_t limit, Read read) {
  sLargest = 0;
  sWatching = true;
  const char* why = read();
  sWatching = false;
  if (sLargest > limit)
    fail("an allocation is larger than the file");
  return why;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease);
  const char* directory = std::getenv("TMPDIR");
  sPath = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
          "/plan_cache_file_fuzzer_" + std::to_string(getpid()) + ".bin";
  std::atexit(removeFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const unsigned char> bytes(data, size);

  // The parser sizes nothing beyond the input; a handful of bytes of slack
  // covers the containers' smallest allocations.
  PlanCacheFileContents parsed;
  const char* whyNot = watched(std::max<size_t>(size, 64), [&] {
    return mirelo::emulator::parsePlanCacheFile(bytes, parsed);
  });

  {
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Reading from disk adds the stream's own buffer of a fixed size.
  PlanCacheFileContents read;
  const char* whyNotRead = watched(std::max<size_t>(size, 64 * 1024), [&] {
    return mirelo::emulator::readPlanCacheFile(sPath.c_str(), read);
  });
  if ((whyNot == nullptr) != (whyNotRead == nullptr) || read != parsed)
    fail("the file and its bytes are read differently");
  if (whyNot != nullptr)
    return 0;

  if (parsed.capacity == 0 || parsed.lines.size() > parsed.capacity)
    fail("a file that breaks the layout was accepted");
  const std::vector<unsigned char> written = mirelo::emulator::serializePlanCacheFile(parsed);
  if (written.size() != size)
    fail("an accepted file is not exactly 20 + 32 N bytes");
  PlanCacheFileContents again;
  if (mirelo::emulator::parsePlanCacheFile(written, again) != nullptr || again != parsed)
    fail("what was read does not write back");
  return 0;
}
