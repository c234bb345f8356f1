// Fuzz target of the kernel-cache file reader. Any bytes, given as a byte
// range and as a file on disk, must be refused or read the same way both
// times, without a crash, a leak or an allocation beyond the reader's bound
// (16 times the bytes); a file that is read must write back to the same
// bytes.
//
// Random bytes almost never carry a matching check, which would leave the
// parser behind it untried; so every input is also parsed "resealed", with
// its last eight bytes replaced by the check of the bytes before them.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "kernel_cache_file.hpp"

namespace {

using Names = std::vector<std::string>;

bool sWatching = false;
size_t sLargest = 0;

void noteAllocation(const volatile void*, size_t size) {
  if (sWatching)
    sLargest = std::max(sLargest, size);
}

void noteRelease(const volatile void*) {}

// One file per process, so that parallel jobs do not share it.
std::string sPath;

void removeFile() { std::remove(sPath.c_str()); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "kernel_cache_file_fuzzer: %s\n", what);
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
  const char* whyNot = watched(limit, [&] {
    return mirelo::emulator::parseKernelCacheFile(bytes, parsed);
  });

  {
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  Names read;
  const char* whyNotRead = watched(limit, [&] {
    return mirelo::emulator::readKernelCacheFile(sPath.c_str(), read);
  });
  if ((whyNot == nullptr) != (whyNotRead == nullptr) || read != parsed)
    fail("the file and its bytes are read differently");
  if (whyNot != nullptr)
    return;

  for (const std::string& name : parsed)
    if (!mirelo::emulator::isValidKernelName(name))
      fail("an invalid name was accepted");
  const std::vector<unsigned char> written = mirelo::emulator::serializeKernelCacheFile(parsed);
  if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()))
    fail("what was read does not write back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease);
  const char* directory = std::getenv("TMPDIR");
  sPath = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
          "/kernel_cache_file_fuzzer_" + std::to_string(getpid()) + ".bin";
  std::atexit(removeFile);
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
