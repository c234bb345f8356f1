// Tests of the emulator's kernel-cache calls: argument checks, a file that
// reads back, refusal of every file the library did not write whole and of
// one a byte larger than the largest file read, and writes that never go
// through a link planted at the path.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_cache_file.hpp"
#include "mirelo.h"
#include "same_elements.hpp"
#include "scoped_environment_variable.hpp"
#include "scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using mirelo::emulator::kMaxKernelCacheFileBytes;
using mirelo_test::sameElements;

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory of the test's own, removed with everything in it.
class KernelCacheTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(mScratch.path().empty());
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
  }
  void TearDown() override { mireloDestroy(mHandle); }

  std::string path(const char* name) const { return mScratch.path(name); }

  // Plans a permutation through `handle`, which puts its kernel in the
  // handle's cache.
  static void planAPermutation(mireloHandle_t handle) {
    mirelo_test::ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
    mirelo_test::ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", "zorb,quarn");
    const int64_t lengths[] = {2, 3}, swapped[] = {3, 2};
    const int32_t mn[] = {'m', 'n'}, nm[] = {'n', 'm'};
    mireloTensorDescriptor_t a = nullptr, b = nullptr;
    ASSERT_EQ(mireloCreateTensorDescriptor(handle, &a, 2, lengths, nullptr, MIRELO_R_32F, 0),
              MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(mireloCreateTensorDescriptor(handle, &b, 2, swapped, nullptr, MIRELO_R_32F, 0),
              MIRELO_STATUS_SUCCESS);
    mireloOperationDescriptor_t op = nullptr;
    ASSERT_EQ(mireloCreatePermutation(handle, &op, a, mn, MIRELO_OP_IDENTITY, b, nm,
                                      MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
    mireloPlanPreference_t pref = nullptr;
    ASSERT_EQ(mireloCreatePlanPreference(handle, &pref, MIRELO_ALGO_DEFAULT,
                                         MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
    mireloPlan_t plan = nullptr;
    EXPECT_EQ(mireloCreatePlan(handle, &plan, op, pref, 0), MIRELO_STATUS_SUCCESS);
    mireloDestroyPlan(plan);
    mireloDestroyPlanPreference(pref);
    mireloDestroyOperationDescriptor(op);
    mireloDestroyTensorDescriptor(b);
    mireloDestroyTensorDescriptor(a);
  }

  // The bytes of a file written from `handle`.
  Bytes savedCache(mireloHandle_t handle, const char* name) {
    EXPECT_EQ(mireloWriteKernelCacheToFile(handle, path(name).c_str()), MIRELO_STATUS_SUCCESS);
    return readBytes(path(name));
  }

  mirelo_test::ScratchDirectory mScratch{"mirelo_kernel_cache_test"};
  const fs::path mDirectory{mScratch.path()};
  mireloHandle_t mHandle = nullptr;
};

TEST_F(KernelCacheTest, AMissingHandleIsReportedBeforeAMissingFileName) {
  const std::string file = path("cache.bin");
  mireloHandle_t destroyed = nullptr;
  ASSERT_EQ(mireloCreate(&destroyed), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloDestroy(destroyed), MIRELO_STATUS_SUCCESS);
  for (mireloHandle_t bad : {static_cast<mireloHandle_t>(nullptr), destroyed}) {
    for (const char* name : {file.c_str(), static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(mireloWriteKernelCacheToFile(bad, name), MIRELO_STATUS_NOT_INITIALIZED);
      EXPECT_EQ(mireloReadKernelCacheFromFile(bad, name), MIRELO_STATUS_NOT_INITIALIZED);
    }
  }
  EXPECT_EQ(mireloWriteKernelCacheToFile(mHandle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(KernelCacheTest, AWrittenCacheLoadsIntoAnotherHandle) {
  // An empty cache is a valid file too.
  const Bytes empty = savedCache(mHandle, "empty.bin");
  EXPECT_FALSE(empty.empty());
  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, path("empty.bin").c_str()),
            MIRELO_STATUS_SUCCESS);

  planAPermutation(mHandle);
  const Bytes saved = savedCache(mHandle, "cache.bin");
  EXPECT_GT(saved.size(), empty.size()) << "the plan's kernels were not kept";
  // Reading merges into the cache: an empty file takes nothing away.
  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, path("empty.bin").c_str()),
            MIRELO_STATUS_SUCCESS);
  EXPECT_TRUE(sameElements(savedCache(mHandle, "merged.bin"), saved))
      << "the cache after reading an empty file into it: reading replaced the cache";

  mireloHandle_t other = nullptr;
  ASSERT_EQ(mireloCreate(&other), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(savedCache(other, "other.bin"), empty);
  EXPECT_EQ(mireloReadKernelCacheFromFile(other, path("cache.bin").c_str()),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(savedCache(other, "other.bin"), saved);
  // Loading what a handle already holds adds nothing.
  EXPECT_EQ(mireloReadKernelCacheFromFile(other, path("cache.bin").c_str()),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(savedCache(other, "other.bin"), saved);
  mireloDestroy(other);
}

TEST_F(KernelCacheTest, AFileTheLibraryDidNotWriteWholeIsRefused) {
  planAPermutation(mHandle);
  const Bytes saved = savedCache(mHandle, "cache.bin");
  const std::string damaged = path("damaged.bin");
  auto expectRefused = [&](const Bytes& bytes, const std::string& what) {
    writeBytes(damaged, bytes);
    EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, damaged.c_str()), MIRELO_STATUS_IO_ERROR)
        << what;
  };
  for (size_t size = 0; size < saved.size(); ++size)
    expectRefused(Bytes(saved.begin(), saved.begin() + size), "cut to " + std::to_string(size));
  for (size_t at = 0; at < saved.size(); ++at) {
    Bytes altered = saved;
    altered[at] ^= 0x20;
    expectRefused(altered, "byte " + std::to_string(at) + " altered");
  }
  Bytes longer = saved;
  longer.push_back(0);
  expectRefused(longer, "a byte appended");
  Bytes garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<unsigned char>(i * 131 + 7);
  expectRefused(garbage, "garbage");

  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, path("missing.bin").c_str()),
            MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, mDirectory.c_str()), MIRELO_STATUS_IO_ERROR);
  // Nothing of the refused files reached the cache.
  EXPECT_EQ(savedCache(mHandle, "again.bin"), saved);
}

TEST_F(KernelCacheTest, AWriteReplacesALinkAtThePathInsteadOfFollowingIt) {
  const std::string victim = path("victim.txt");
  const Bytes precious = {'k', 'e', 'e', 'p'};
  writeBytes(victim, precious);
  const std::string link = path("cache.bin");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

  EXPECT_EQ(mireloWriteKernelCacheToFile(mHandle, link.c_str()), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(readBytes(victim), precious);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  EXPECT_EQ(mireloReadKernelCacheFromFile(mHandle, link.c_str()), MIRELO_STATUS_SUCCESS);
}

TEST_F(KernelCacheTest, AFailedWriteLeavesNothingBehind) {
  // A directory at the path cannot be replaced by the file.
  const fs::path occupied = mDirectory / "occupied";
  fs::create_directory(occupied);
  EXPECT_EQ(mireloWriteKernelCacheToFile(mHandle, occupied.c_str()), MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(mireloWriteKernelCacheToFile(mHandle, path("no/such/dir/cache.bin").c_str()),
            MIRELO_STATUS_IO_ERROR);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(mDirectory))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"occupied"});
  EXPECT_TRUE(fs::is_empty(occupied));
}


// --- The file's check ----------------------------------------------------------

// 64-bit FNV-1a, written here apart from the library's.
uint64_t referenceFnv1a(const Bytes& bytes, size_t count) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

template <typename T> void append(Bytes& bytes, T value) {
  const auto* raw = reinterpret_cast<const unsigned char*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// A kernel-cache file of `names`, laid out and sealed here: "MIRELOKC",
// version 1, the count, each name with its 16-bit length, and the check of
// everything before it.
Bytes sealedFile(const std::vector<std::string>& names, uint64_t (*check)(const Bytes&, size_t)) {
  Bytes bytes = {'M', 'I', 'R', 'E', 'L', 'O', 'K', 'C'};
  append<uint32_t>(bytes, 1);
  append<uint32_t>(bytes, static_cast<uint32_t>(names.size()));
  for (const std::string& name : names) {
    append<uint16_t>(bytes, static_cast<uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  append<uint64_t>(bytes, check(bytes, bytes.size()));
  return bytes;
}

uint64_t readCheck(const Bytes& bytes) {
  uint64_t check = 0;
  std::memcpy(&check, bytes.data() + bytes.size() - sizeof(check), sizeof(check));
  return check;
}

TEST(KernelCacheCheckTest, TheReferenceHashHasTheKnownValues) {
  EXPECT_EQ(referenceFnv1a({}, 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(referenceFnv1a({'a'}, 1), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(referenceFnv1a({'f', 'o', 'o', 'b', 'a', 'r'}, 6), 0x85944171f73967e8ull);
}

// A file sealed here with FNV-1a loads, and writes back byte for byte; the
// same file sealed with FNV-1 (multiply before the xor) or with a check one
// off is refused. A file the library writes carries FNV-1a of its bytes.
TEST_F(KernelCacheTest, TheCheckIsFnv1a64OfEveryByteBeforeIt) {
  const std::vector<std::string> names = {"zorb_permute_2d_f32"};
  const Bytes sealed = sealedFile(names, &referenceFnv1a);
  writeBytes(path("sealed.bin"), sealed);
  ASSERT_EQ(mireloReadKernelCacheFromFile(mHandle, path("sealed.bin").c_str()),
            MIRELO_STATUS_SUCCESS)
      << "a file sealed with 64-bit FNV-1a is refused";
  EXPECT_TRUE(sameElements(savedCache(mHandle, "back.bin"), sealed))
      << "the cache read from the sealed file, written back";

  auto fnv1 = [](const Bytes& bytes, size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i) {
      hash *= 0x100000001b3ull;
      hash ^= bytes[i];
    }
    return hash;
  };
  auto offByOne = [](const Bytes& bytes, size_t count) { return referenceFnv1a(bytes, count) + 1; };
  const struct {
    const char* name;
    uint64_t (*check)(const Bytes&, size_t);
  } wrongChecks[] = {{"FNV-1", +fnv1}, {"FNV-1a plus one", +offByOne}};
  for (const auto& wrong : wrongChecks) {
    mireloHandle_t other = nullptr;
    ASSERT_EQ(mireloCreate(&other), MIRELO_STATUS_SUCCESS);
    writeBytes(path("other.bin"), sealedFile(names, wrong.check));
    EXPECT_EQ(mireloReadKernelCacheFromFile(other, path("other.bin").c_str()),
              MIRELO_STATUS_IO_ERROR)
        << "a file sealed with " << wrong.name;
    mireloDestroy(other);
  }

  planAPermutation(mHandle);
  const Bytes written = savedCache(mHandle, "written.bin");
  ASSERT_GT(written.size(), sealed.size());
  EXPECT_EQ(readCheck(written), referenceFnv1a(written, written.size() - sizeof(uint64_t)))
      << "the written check is not 64-bit FNV-1a of the bytes before it";
}

// --- The file's size bound -------------------------------------------------------

// A valid file of exactly `size` bytes (at least a few hundred): distinct
// names of 255 characters, each its index in six digits padded with
// letters, so that they ascend as a handle writes them; the last names are
// as long as the bytes left need. Only its size can refuse it.
Bytes sealedFileOfSize(size_t size) {
  constexpr size_t kFraming = 8 + 4 + 4 + 8; // magic, version, count, check
  constexpr size_t kShortestEntry = 2 + 6;
  constexpr size_t kLongestEntry = 2 + 255;
  std::vector<std::string> names;
  size_t left = size - kFraming;
  while (left > 0) {
    size_t entry = std::min(left, kLongestEntry);
    // Leave no rest too short for a name of its own.
    if (left > entry && left - entry < kShortestEntry)
      entry -= kShortestEntry;
    std::string name = std::to_string(names.size());
    name.insert(0, 6 - name.size(), '0');
    for (size_t i = name.size(); i < entry - 2; ++i)
      name.push_back(static_cast<char>('a' + i % 26));
    names.push_back(std::move(name));
    left -= entry;
  }
  return sealedFile(names, &referenceFnv1a);
}

struct SizeEdge {
  const char* name;
  size_t size;
  mireloStatus_t expected;
};

void PrintTo(const SizeEdge& row, std::ostream* os) { *os << row.name; }

class KernelCacheSizeTest : public KernelCacheTest,
                            public testing::WithParamInterface<SizeEdge> {};

// A file is judged by its size before it is read: the largest a reader
// takes loads whole, one byte more is refused and changes nothing.
TEST_P(KernelCacheSizeTest, ValidFileAtTheBoundLoadsAndOneByteMoreIsRefused) {
  const SizeEdge& row = GetParam();
  const Bytes file = sealedFileOfSize(row.size);
  ASSERT_EQ(file.size(), row.size) << row.name << ": the file was built to the wrong size";
  const Bytes empty = savedCache(mHandle, "empty.bin");
  writeBytes(path("cache.bin"), file);

  const mireloStatus_t status = mireloReadKernelCacheFromFile(mHandle, path("cache.bin").c_str());
  EXPECT_EQ(status, row.expected) << row.name << ": a valid file of " << row.size << " bytes";
  // Loaded, the names write back as the file holds them; refused, the cache
  // is the empty one it was.
  EXPECT_TRUE(sameElements(savedCache(mHandle, "back.bin"),
                           row.expected == MIRELO_STATUS_SUCCESS ? file : empty))
      << row.name << ": the cache written back after the read";
}

INSTANTIATE_TEST_SUITE_P(
    Bound, KernelCacheSizeTest,
    testing::Values(SizeEdge{"LargestFileLoads", kMaxKernelCacheFileBytes, MIRELO_STATUS_SUCCESS},
                    SizeEdge{"OneByteOverIsRefused", kMaxKernelCacheFileBytes + 1,
                             MIRELO_STATUS_IO_ERROR}),
    [](const testing::TestParamInfo<SizeEdge>& info) { return std::string(info.param.name); });

} // namespace
