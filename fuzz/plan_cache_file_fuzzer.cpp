// Fuzz target of the plan-cache file reader. Any bytes, given as a byte
// range and as a file on disk, must be refused or read the same way both
// times, without a crash, a leak or an allocation larger than the bytes; a
// file that is read must write back to the same contents and size.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "file_reader_harness.hpp"
#include "plan_cache_file.hpp"

namespace {

using mirelo::emulator::PlanCacheFileContents;
using Harness = mirelo::fuzz::FileReaderHarness;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Harness::initialize("plan_cache_file_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const unsigned char> bytes(data, size);

  // The parser sizes nothing beyond the input; a handful of bytes of slack
  // covers the containers' smallest allocations.
  PlanCacheFileContents parsed;
  const char* whyNot = Harness::watched(std::max<size_t>(size, 64), [&] {
    return mirelo::emulator::parsePlanCacheFile(bytes, parsed);
  });

  const char* path = Harness::writeScratchFile(bytes);
  // Reading from disk adds the stream's own buffer of a fixed size.
  PlanCacheFileContents read;
  const char* whyNotRead = Harness::watched(std::max<size_t>(size, 64 * 1024), [&] {
    return mirelo::emulator::readPlanCacheFile(path, read);
  });
  if ((whyNot == nullptr) != (whyNotRead == nullptr) || read != parsed)
    Harness::fail("the file and its bytes are read differently");
  if (whyNot != nullptr)
    return 0;

  if (parsed.capacity == 0 || parsed.lines.size() > parsed.capacity)
    Harness::fail("a file that breaks the layout was accepted");
  const std::vector<unsigned char> written = mirelo::emulator::serializePlanCacheFile(parsed);
  if (written.size() != size)
    Harness::fail("an accepted file is not exactly 20 + 32 N bytes");
  PlanCacheFileContents again;
  if (mirelo::emulator::parsePlanCacheFile(written, again) != nullptr || again != parsed)
    Harness::fail("what was read does not write back");
  return 0;
}
