// Fuzz target of the kernel-cache file reader. Any bytes, given as a byte
// range and as a file on disk, must be refused or read the same way both
// times, without a crash, a leak or an allocation beyond the reader's bound
// (16 times the bytes); a file that is read must write back to the same
// bytes.
//
// Random bytes almost never carry a matching check, which would leave the
// parser behind it untried; so every input is also parsed "resealed", with
// its last eight bytes replaced by the check of the bytes before them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "file_reader_harness.hpp"
#include "kernel_cache_file.hpp"

namespace {

using Names = std::vector<std::string>;
using Harness = mirelo::fuzz::FileReaderHarness;

uint64_t fnv1a(std::span<const unsigned char> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void check(std::span<const unsigned char> bytes) {
  // The slack covers the containers' smallest allocations.
  const size_t limit = 16 * bytes.size() + 64;
  Names parsed;
  const char* whyNot = Harness::watched(limit, [&] {
    return mirelo::emulator::parseKernelCacheFile(bytes, parsed);
  });

  const char* path = Harness::writeScratchFile(bytes);
  Names read;
  const char* whyNotRead = Harness::watched(limit, [&] {
    return mirelo::emulator::readKernelCacheFile(path, read);
  });
  if ((whyNot == nullptr) != (whyNotRead == nullptr) || read != parsed)
    Harness::fail("the file and its bytes are read differently");
  if (whyNot != nullptr)
    return;

  for (const std::string& name : parsed)
    if (!mirelo::emulator::isValidKernelName(name))
      Harness::fail("an invalid name was accepted");
  const std::vector<unsigned char> written = mirelo::emulator::serializeKernelCacheFile(parsed);
  if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()))
    Harness::fail("what was read does not write back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Harness::initialize("kernel_cache_file_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check({data, size});
  if (size >= sizeof(uint64_t)) {
    std::vector<unsigned char> resealed(data, data + size);
    const size_t body = size - sizeof(uint64_t);
    const uint64_t seal = fnv1a({resealed.data(), body});
    std::memcpy(resealed.data() + body, &seal, sizeof(seal));
    check(resealed);
  }
  return 0;
}
