// Tests of the emulator's plan cache: its recency order (least recently
// used, not first in), the confirmation of hits, its file format and the
// refusal of broken files, both on the cache itself and through the
// library's plan-cache calls; and what both cache writers do with a path
// that holds something else than the file they expect.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data_types.hpp"
#include "mirelo.h"
#include "plan_cache.hpp"
#include "plan_cache_file.hpp"
#include "plan_cache_key.hpp"
#include "fifo_guard.hpp"
#include "file_size_limit.hpp"
#include "replaced_file_mode.hpp"
#include "same_elements.hpp"
#include "scoped_environment_variable.hpp"
#include "scratch_directory.hpp"

namespace {

using mirelo::emulator::PlanCache;
using mirelo::emulator::PlanCacheFileContents;
using mirelo::emulator::PlanCacheFileLine;
using Bytes = std::vector<unsigned char>;

constexpr const char* kBackend = "zorb";
constexpr int64_t kSecond = 1000000000;

mireloTensorDescriptor tensor(std::vector<size_t> lengths, std::vector<size_t> strides) {
  mireloTensorDescriptor desc{};
  desc.mType = MIRELO_R_32F;
  desc.mLengths = std::move(lengths);
  desc.mStrides = std::move(strides);
  desc.mAlignmentRequirement = 128;
  return desc;
}

// The permutation B[n,m] = A[m,n], packed: the kind of problem a plan is
// made for. Different extents give different keys. The record points into
// the object, which therefore stays where it was made.
struct Problem {
  Problem(size_t m, size_t n) : a(tensor({m, n}, {1, m})), b(tensor({n, m}, {1, n})) {
    desc.mOperationType = MIRELO_PERMUTATION;
    desc.mDescA = &a;
    desc.mModeA = {'m', 'n'};
    desc.mOpA = MIRELO_OP_IDENTITY;
    desc.mDescB = &b;
    desc.mModeB = {'n', 'm'};
    desc.mOpB = MIRELO_OP_IDENTITY;
    desc.mDescCompute = MIRELO_COMPUTE_DESC_32F;
  }
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;

  PlanCache::HashId key() const { return mirelo::fullPlanCacheKey(&desc, kBackend); }

  mireloTensorDescriptor a;
  mireloTensorDescriptor b;
  mireloOperationDescriptor desc{};
};

std::vector<uint64_t> hashesOf(const PlanCacheFileContents& contents) {
  std::vector<uint64_t> hashes;
  for (const PlanCacheFileLine& line : contents.lines)
    hashes.push_back(line.hash);
  return hashes;
}

// Least recently used first.
std::vector<uint64_t> hashesOf(const PlanCache& cache) { return hashesOf(cache.contents()); }

// A unique path in googletest's temporary directory, removed at the end of
// the scope.
class TempPath {
public:
  explicit TempPath(const char* tag) {
    // Parameterised tests have a '/' in their names.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    mPath = testing::TempDir() + "mirelo_plan_cache_" + test + "_" + tag + "_" +
            std::to_string(std::random_device()()) + ".bin";
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  ~TempPath() { std::filesystem::remove(mPath); }

  const char* c_str() const { return mPath.c_str(); }

private:
  std::string mPath;
};

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void writeBytes(const TempPath& path, const Bytes& bytes) { writeBytes(path.c_str(), bytes); }

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
Bytes readBytes(const TempPath& path) { return readBytes(path.c_str()); }

void writeContents(const TempPath& path, const PlanCacheFileContents& contents) {
  writeBytes(path, mirelo::emulator::serializePlanCacheFile(contents));
}

using mirelo_test::ScopedEnvironmentVariable;
using mirelo_test::FileSizeLimit;
using mirelo_test::sameElements;
using mirelo_test::unlessBlockedOnFifo;
using mirelo_test::ScratchDirectory;

// The variable that switches every handle's plan cache off.
constexpr const char* kDisablePlanCache = "MIRELO_DISABLE_PLAN_CACHE";

// The tests below must see the cache switched on, whatever the environment
// of the run says.
class EmulatorPlanCacheTest : public testing::Test {
protected:
  ScopedEnvironmentVariable mCacheOn{kDisablePlanCache, "0"};
};

// --- Recency ---------------------------------------------------------------

// First in, first out would drop p1, the oldest insertion; least recently
// used drops p2, since the hit made p1 the most recent.
TEST_F(EmulatorPlanCacheTest, HitFollowedByInsertionEvictsTheOtherLine) {
  PlanCache cache;
  cache.resize(2);
  Problem p1(4, 5), p2(6, 7), p3(8, 9);
  cache.recordPlan(p1.desc, kBackend);
  cache.recordPlan(p2.desc, kBackend);
  cache.recordPlan(p1.desc, kBackend);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{p2.key(), p1.key()}));
  cache.recordPlan(p3.desc, kBackend);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{p1.key(), p3.key()}));
}

// The file lists 0x1111 first, but 0x2222 was used longer ago: a new line
// must evict by time, not by the order of the file.
TEST_F(EmulatorPlanCacheTest, LoadedFileEvictsByTimeNotByLineOrder) {
  TempPath path("in");
  writeContents(path, {2, {{0x1111, 1, 3 * kSecond}, {0x2222, 2, 1 * kSecond}}});
  PlanCache cache;
  uint32_t linesRead = 0;
  ASSERT_EQ(cache.readFromFile(path.c_str(), linesRead), nullptr);
  EXPECT_EQ(linesRead, 2u);
  Problem p(4, 5);
  cache.recordPlan(p.desc, kBackend);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{0x1111, p.key()}));
}

// Lines are stamped with the system clock in nanoseconds since 1970, and
// every use strictly after every time held: a line loaded with a time in the
// future must still count as used before a line recorded now.
TEST_F(EmulatorPlanCacheTest, UsesAreStampedAfterEveryTimeHeld) {
  PlanCache cache;
  Problem p(4, 5);
  const int64_t before = std::chrono::system_clock::now().time_since_epoch() /
                         std::chrono::nanoseconds(1);
  cache.recordPlan(p.desc, kBackend);
  const int64_t after = std::chrono::system_clock::now().time_since_epoch() /
                        std::chrono::nanoseconds(1);
  ASSERT_EQ(cache.contents().lines.size(), 1u);
  EXPECT_GE(cache.contents().lines[0].time, before);
  EXPECT_LE(cache.contents().lines[0].time, after);

  TempPath path("future");
  const int64_t future = std::numeric_limits<int64_t>::max() - 10;
  writeContents(path, {2, {{0x1111, 1, future}}});
  uint32_t linesRead = 0;
  ASSERT_EQ(cache.readFromFile(path.c_str(), linesRead), nullptr);
  Problem q(6, 7), r(8, 9);
  cache.recordPlan(q.desc, kBackend);
  cache.recordPlan(r.desc, kBackend);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{q.key(), r.key()}));
}

// Shrinking evicts least recently used lines down to the new capacity, and
// not one more; growing keeps every line.
TEST_F(EmulatorPlanCacheTest, ResizeEvictsLeastRecentlyUsedDownToTheCapacity) {
  PlanCache cache;
  Problem p1(4, 5), p2(6, 7), p3(8, 9);
  for (const Problem* p : {&p1, &p2, &p3, &p1})
    cache.recordPlan(p->desc, kBackend);
  cache.resize(3);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{p2.key(), p3.key(), p1.key()}));
  cache.resize(2);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{p3.key(), p1.key()}));
  cache.resize(5);
  EXPECT_EQ(cache.contents().capacity, 5u);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{p3.key(), p1.key()}));
}

// --- Hits --------------------------------------------------------------------

// Problems that the full key cannot tell apart: a different scalar type or
// padding, which the key ignores, and the same lengths, strides and labels
// split differently between A and B, which collide by design.
struct Collision {
  const char* name;
  std::function<void(Problem&)> change;
};

void PrintTo(const Collision& collision, std::ostream* os) { *os << collision.name; }

class EmulatorPlanCacheCollisionTest : public testing::TestWithParam<Collision> {
protected:
  ScopedEnvironmentVariable mCacheOn{kDisablePlanCache, "0"};
};

TEST_P(EmulatorPlanCacheCollisionTest, SameKeyOtherProblemIsAMissThatReplacesTheLine) {
  PlanCache cache;
  std::optional<Problem> first(std::in_place, 2, 3);
  Problem other(2, 3);
  GetParam().change(other);
  ASSERT_EQ(first->key(), other.key()) << "no collision: the case tests nothing";

  cache.recordPlan(first->desc, kBackend);
  // The line keeps copies: the caller's tensors may go once the plan exists.
  first.reset();
  Problem same(2, 3);
  EXPECT_TRUE(cache.lookup(same.desc, kBackend).has_value());
  EXPECT_FALSE(cache.lookup(other.desc, kBackend).has_value());

  cache.recordPlan(other.desc, kBackend);
  EXPECT_EQ(cache.contents().lines.size(), 1u);
  EXPECT_TRUE(cache.lookup(other.desc, kBackend).has_value());
  EXPECT_FALSE(cache.lookup(same.desc, kBackend).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EmulatorPlanCacheCollisionTest,
    testing::Values(
        Collision{"ScalarType", [](Problem& p) { p.desc.mScalarType = MIRELO_R_64F; }},
        Collision{"Flops", [](Problem& p) { p.desc.mFlops = -0.0f; }},
        Collision{"PaddingValue", [](Problem& p) { p.desc.mPaddingValue = {0xff}; }},
        Collision{"PaddingLeft", [](Problem& p) { p.desc.mPaddingLeft = {1, 0}; }},
        // A[2,3] B[3,2] against A[2,3,3] B[2]: the same concatenations.
        Collision{"ModeSplit",
                  [](Problem& p) {
                    p.a.mLengths = {2, 3, 3};
                    p.a.mStrides = {1, 2, 1};
                    p.desc.mModeA = {'m', 'n', 'n'};
                    p.b.mLengths = {2};
                    p.b.mStrides = {3};
                    p.desc.mModeB = {'m'};
                  }}),
    [](const testing::TestParamInfo<Collision>& info) { return std::string(info.param.name); });

// A line read from a file holds no problem: it serves every problem with its
// key, and a plan of such a problem refreshes it without replacing its uid.
TEST_F(EmulatorPlanCacheTest, LoadedLinesServeAnyProblemWithTheirKey) {
  Problem p(2, 3), otherType(2, 3);
  otherType.desc.mScalarType = MIRELO_R_64F;
  TempPath path("in");
  writeContents(path, {4, {{p.key(), 77, kSecond}, {0x2222, 2, 2 * kSecond}}});
  PlanCache cache;
  uint32_t linesRead = 0;
  ASSERT_EQ(cache.readFromFile(path.c_str(), linesRead), nullptr);
  EXPECT_EQ(cache.lookup(p.desc, kBackend), 77u);
  EXPECT_EQ(cache.lookup(otherType.desc, kBackend), 77u);
  EXPECT_FALSE(cache.lookup(p.desc, "other").has_value());

  cache.recordPlan(p.desc, kBackend);
  EXPECT_EQ(hashesOf(cache), (std::vector<uint64_t>{0x2222, p.key()}));
  EXPECT_EQ(cache.lookup(p.desc, kBackend), 77u);
}

// --- Files -------------------------------------------------------------------

// The layout, byte by byte: capacity 2 and the lines (0x1111, 1) and
// (0x2222, 2) last used one and two seconds after the epoch.
TEST(EmulatorPlanCacheFileTest, LayoutIsExact) {
  const Bytes expected = {
      0x02, 0, 0, 0,                                  // capacity
      0x02, 0, 0, 0, 0, 0, 0, 0,                      // count
      0x11, 0x11, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, // line 0
      0x22, 0x22, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, // line 1
      0x02, 0, 0, 0, 0, 0, 0, 0,                               // count again
      0x11, 0x11, 0, 0, 0, 0, 0, 0, 0x00, 0xCA, 0x9A, 0x3B, 0, 0, 0, 0, // 1 s
      0x22, 0x22, 0, 0, 0, 0, 0, 0, 0x00, 0x94, 0x35, 0x77, 0, 0, 0, 0, // 2 s
  };
  const PlanCacheFileContents contents{2, {{0x1111, 1, kSecond}, {0x2222, 2, 2 * kSecond}}};
  EXPECT_EQ(mirelo::emulator::serializePlanCacheFile(contents), expected);
  PlanCacheFileContents parsed;
  ASSERT_EQ(mirelo::emulator::parsePlanCacheFile(expected, parsed), nullptr);
  EXPECT_EQ(parsed, contents);
}

// A full cache goes through a file and back unchanged, and the reloaded
// cache evicts the line the original would have evicted.
TEST_F(EmulatorPlanCacheTest, FullCacheRoundTripsThroughAFile) {
  PlanCache original;
  original.resize(3);
  Problem p1(4, 5), p2(6, 7), p3(8, 9), p4(10, 11);
  for (const Problem* p : {&p1, &p2, &p3, &p1})
    original.recordPlan(p->desc, kBackend);
  TempPath first("first");
  TempPath second("second");
  ASSERT_EQ(original.writeToFile(first.c_str()), nullptr);

  PlanCache reloaded;
  uint32_t linesRead = 0;
  ASSERT_EQ(reloaded.readFromFile(first.c_str(), linesRead), nullptr);
  EXPECT_EQ(linesRead, 3u);
  EXPECT_EQ(reloaded.contents(), original.contents());
  ASSERT_EQ(reloaded.writeToFile(second.c_str()), nullptr);
  EXPECT_EQ(readBytes(second), readBytes(first));
  EXPECT_EQ(readBytes(first).size(), mirelo::emulator::planCacheFileSize(3));

  reloaded.recordPlan(p4.desc, kBackend);
  EXPECT_EQ(hashesOf(reloaded), (std::vector<uint64_t>{p3.key(), p1.key(), p4.key()}));
}

// Broken files, each a change of a valid one. Every one must be refused
// with MIRELO_STATUS_IO_ERROR, the count untouched and the cache unchanged.
struct BadFile {
  const char* name;
  std::function<void(Bytes&)> breakIt;
};

void PrintTo(const BadFile& file, std::ostream* os) { *os << file.name; }

template <typename T> void poke(Bytes& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Capacity 3; lines 0xA, 0xB, of which 0xB was used first.
Bytes validFile() {
  return mirelo::emulator::serializePlanCacheFile(
      {3, {{0xA, 10, 5 * kSecond}, {0xB, 11, 4 * kSecond}}});
}

class EmulatorPlanCacheBadFileTest : public testing::TestWithParam<BadFile> {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    // Something to keep: a cache of another capacity with other lines.
    TempPath loaded("loaded");
    writeContents(loaded, {5, {{0x77, 7, kSecond}}});
    uint32_t linesRead = 0;
    ASSERT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, loaded.c_str(), &linesRead),
              MIRELO_STATUS_SUCCESS);
  }
  void TearDown() override { mireloDestroy(mHandle); }

  Bytes savedCache() {
    TempPath saved("saved");
    EXPECT_EQ(mireloHandleWritePlanCacheToFile(mHandle, saved.c_str()), MIRELO_STATUS_SUCCESS);
    return readBytes(saved);
  }

  ScopedEnvironmentVariable mCacheOn{kDisablePlanCache, "0"};
  mireloHandle_t mHandle = nullptr;
};

TEST_P(EmulatorPlanCacheBadFileTest, IsRefusedAndChangesNothing) {
  const Bytes before = savedCache();
  Bytes bytes = validFile();
  GetParam().breakIt(bytes);
  TempPath path("bad");
  writeBytes(path, bytes);
  uint32_t linesRead = 12345;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, path.c_str(), &linesRead),
            MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(linesRead, 12345u);
  EXPECT_EQ(savedCache(), before);
}

// Offsets in the valid file: capacity 0, count 4, line i at 12 + 16 i, the
// second count at 44, time entry i at 52 + 16 i; 84 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EmulatorPlanCacheBadFileTest,
    testing::Values(
        BadFile{"Empty", [](Bytes& b) { b.clear(); }},
        BadFile{"HeaderCutShort", [](Bytes& b) { b.resize(11); }},
        BadFile{"HeaderOnly", [](Bytes& b) { b.resize(12); }},
        BadFile{"LastByteMissing", [](Bytes& b) { b.pop_back(); }},
        BadFile{"SecondListMissing", [](Bytes& b) { b.resize(44); }},
        BadFile{"ByteAfterTheTimes", [](Bytes& b) { b.push_back(0); }},
        BadFile{"CountOneMoreThanHeld", [](Bytes& b) { poke<uint64_t>(b, 4, 3); }},
        BadFile{"CountHuge", [](Bytes& b) { poke<uint64_t>(b, 4, uint64_t{1} << 62); }},
        BadFile{"CountAllOnes", [](Bytes& b) { poke<uint64_t>(b, 4, ~uint64_t{0}); }},
        BadFile{"CountsDisagree", [](Bytes& b) { poke<uint64_t>(b, 44, 1); }},
        BadFile{"SecondCountHuge", [](Bytes& b) { poke<uint64_t>(b, 44, ~uint64_t{0}); }},
        BadFile{"TimeKeyUnknown", [](Bytes& b) { poke<uint64_t>(b, 52, 0xC); }},
        BadFile{"TimeKeyTwice", [](Bytes& b) { poke<uint64_t>(b, 52, 0xB); }},
        BadFile{"LineKeyTwice", [](Bytes& b) { poke<uint64_t>(b, 28, 0xA); }},
        BadFile{"MoreLinesThanTheCapacity", [](Bytes& b) { poke<uint32_t>(b, 0, 1); }},
        BadFile{"CapacityZero", [](Bytes& b) { poke<uint32_t>(b, 0, 0); }},
        BadFile{"CapacityZeroNoLines",
                [](Bytes& b) {
                  b = mirelo::emulator::serializePlanCacheFile({0, {}});
                }}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The last values accepted beside the first refused ones: as many lines as
// the capacity, and an empty cache.
TEST_F(EmulatorPlanCacheTest, EdgesOfTheLayoutAreAccepted) {
  TempPath path("edge");
  PlanCache cache;
  uint32_t linesRead = 99;
  writeContents(path, {2, {{0xA, 1, 2}, {0xB, 2, 1}}});
  ASSERT_EQ(cache.readFromFile(path.c_str(), linesRead), nullptr);
  EXPECT_EQ(linesRead, 2u);
  EXPECT_EQ(cache.contents().capacity, 2u);

  writeContents(path, {std::numeric_limits<uint32_t>::max(), {}});
  ASSERT_EQ(cache.readFromFile(path.c_str(), linesRead), nullptr);
  EXPECT_EQ(linesRead, 0u);
  EXPECT_EQ(cache.contents(),
            (PlanCacheFileContents{std::numeric_limits<uint32_t>::max(), {}}));
}

TEST_F(EmulatorPlanCacheTest, PathsWithoutAFileAreIoErrors) {
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  TempPath missing("missing");
  const std::string directory = testing::TempDir();
  const std::string inMissingDirectory = directory + "mirelo_no_such_directory/cache.bin";
  uint32_t linesRead = 12345;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, missing.c_str(), &linesRead),
            MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, directory.c_str(), &linesRead),
            MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(linesRead, 12345u);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, inMissingDirectory.c_str()),
            MIRELO_STATUS_IO_ERROR);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, directory.c_str()),
            MIRELO_STATUS_IO_ERROR);
  mireloDestroy(handle);
}

// --- Through the library's calls ---------------------------------------------

// A write replaces a longer file whole; a new handle starts empty with the
// default capacity whatever earlier handles loaded.
TEST_F(EmulatorPlanCacheTest, HandlesStartEmptyAndWritesReplaceTheFile) {
  TempPath input("in");
  TempPath output("out");
  writeContents(input, {8, {{0x1111, 1, kSecond}, {0x2222, 2, 2 * kSecond}}});
  writeBytes(output, Bytes(1000, 0xAB));

  mireloHandle_t first = nullptr;
  ASSERT_EQ(mireloCreate(&first), MIRELO_STATUS_SUCCESS);
  uint32_t linesRead = 0;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(first, input.c_str(), &linesRead),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(linesRead, 2u);
  mireloDestroy(first);

  mireloHandle_t second = nullptr;
  ASSERT_EQ(mireloCreate(&second), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(second, output.c_str()), MIRELO_STATUS_SUCCESS);
  mireloDestroy(second);
  EXPECT_EQ(readBytes(output),
            mirelo::emulator::serializePlanCacheFile({PlanCache::kDefaultCapacity, {}}));
}

// With the cache switched off the calls check their arguments and then
// leave cache and files alone: a read reports 0 lines even of a broken
// file, a write creates nothing, and plans leave no line.
TEST_F(EmulatorPlanCacheTest, SwitchedOffCallsLeaveCacheAndFilesAlone) {
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  TempPath broken("broken");
  writeBytes(broken, Bytes{1, 2, 3});
  TempPath output("out");
  {
    ScopedEnvironmentVariable off(kDisablePlanCache, "on");
    uint32_t linesRead = 12345;
    EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, broken.c_str(), &linesRead),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(linesRead, 0u);
    EXPECT_EQ(mireloHandleResizePlanCache(handle, 1), MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, output.c_str()), MIRELO_STATUS_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(output.c_str()));
    EXPECT_EQ(mireloHandleResizePlanCache(handle, 0), MIRELO_STATUS_INVALID_VALUE);
    EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, nullptr), MIRELO_STATUS_INVALID_VALUE);
    EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, nullptr, &linesRead),
              MIRELO_STATUS_INVALID_VALUE);
    EXPECT_EQ(mireloHandleReadPlanCacheFromFile(nullptr, broken.c_str(), &linesRead),
              MIRELO_STATUS_NOT_INITIALIZED);

    PlanCache cache;
    Problem p(4, 5);
    cache.recordPlan(p.desc, kBackend);
    EXPECT_TRUE(cache.contents().lines.empty());
  }
  // Switched on again, the resize above has changed nothing.
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, output.c_str()), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(readBytes(output),
            mirelo::emulator::serializePlanCacheFile({PlanCache::kDefaultCapacity, {}}));
  mireloDestroy(handle);
}

// --- Through plan creation ----------------------------------------------------

// Creates, through `handle`, the plan of a packed permutation of a tensor
// with the given extents into its reverse mode order, then destroys the plan
// and every object made for it: the cache line is what remains.
mireloStatus_t createPermutationPlan(mireloHandle_t handle, std::vector<int64_t> lens) {
  const uint32_t rank = static_cast<uint32_t>(lens.size());
  std::vector<int64_t> lensB(lens.rbegin(), lens.rend());
  std::vector<int32_t> modeA(rank);
  for (uint32_t i = 0; i < rank; ++i)
    modeA[i] = static_cast<int32_t>('a' + i);
  std::vector<int32_t> modeB(modeA.rbegin(), modeA.rend());

  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descB = nullptr;
  mireloOperationDescriptor_t op = nullptr;
  mireloPlanPreference_t pref = nullptr;
  mireloPlan_t plan = nullptr;
  mireloStatus_t status =
      mireloCreateTensorDescriptor(handle, &descA, rank, lens.data(), nullptr, MIRELO_R_32F, 128);
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreateTensorDescriptor(handle, &descB, rank, lensB.data(), nullptr,
                                          MIRELO_R_32F, 128);
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreatePermutation(handle, &op, descA, modeA.data(), MIRELO_OP_IDENTITY, descB,
                                     modeB.data(), MIRELO_COMPUTE_DESC_32F);
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreatePlanPreference(handle, &pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE);
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreatePlan(handle, &plan, op, pref, 0);
  mireloDestroyPlan(plan);
  mireloDestroyPlanPreference(pref);
  mireloDestroyOperationDescriptor(op);
  mireloDestroyTensorDescriptor(descA);
  mireloDestroyTensorDescriptor(descB);
  return status;
}

// The keys a handle's cache holds, least recently used first, as its file
// lists them.
std::vector<uint64_t> cachedKeys(mireloHandle_t handle) {
  TempPath path("keys");
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, path.c_str()), MIRELO_STATUS_SUCCESS);
  PlanCacheFileContents contents;
  EXPECT_EQ(mirelo::emulator::parsePlanCacheFile(readBytes(path), contents), nullptr);
  return hashesOf(contents);
}

class EmulatorPlanCachePlanTest : public EmulatorPlanCacheTest {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }
  void TearDown() override { mireloDestroy(mHandle); }

  mireloHandle_t mHandle = nullptr;
};

// The gap that a full cache's first eviction leaves open: a hit followed by
// a new plan must drop the other line, where first in, first out would drop
// the line just used.
TEST_F(EmulatorPlanCachePlanTest, PlanAfterAHitEvictsTheOtherLine) {
  ASSERT_EQ(mireloHandleResizePlanCache(mHandle, 2), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createPermutationPlan(mHandle, {4, 5}), MIRELO_STATUS_SUCCESS);
  const std::vector<uint64_t> first = cachedKeys(mHandle);
  ASSERT_EQ(createPermutationPlan(mHandle, {6, 7}), MIRELO_STATUS_SUCCESS);
  const std::vector<uint64_t> both = cachedKeys(mHandle);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(both.size(), 2u);
  ASSERT_EQ(both[0], first[0]);
  const uint64_t k45 = both[0];
  const uint64_t k67 = both[1];

  ASSERT_EQ(createPermutationPlan(mHandle, {4, 5}), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(cachedKeys(mHandle), (std::vector<uint64_t>{k67, k45}));
  ASSERT_EQ(createPermutationPlan(mHandle, {8, 9}), MIRELO_STATUS_SUCCESS);
  const std::vector<uint64_t> after = cachedKeys(mHandle);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], k45);
  EXPECT_NE(after[1], k67);
}

// A loaded file whose line order is not its time order: the plan's line
// must replace the line with the older time, which the file lists second.
TEST_F(EmulatorPlanCachePlanTest, PlanOnALoadedFileEvictsByTime) {
  TempPath input("in");
  writeContents(input, {2, {{0x1111, 1, 2 * kSecond}, {0x2222, 2, 1 * kSecond}}});
  uint32_t linesRead = 0;
  ASSERT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, input.c_str(), &linesRead),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createPermutationPlan(mHandle, {4, 5}), MIRELO_STATUS_SUCCESS);
  const std::vector<uint64_t> keys = cachedKeys(mHandle);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], 0x1111u);
  EXPECT_NE(keys[1], 0x2222u);
}

// Only a plan that was made files a line: a refused plan leaves the cache
// as it was.
TEST_F(EmulatorPlanCachePlanTest, RefusedPlansLeaveNoLine) {
  ASSERT_NE(createPermutationPlan(mHandle, {4}), MIRELO_STATUS_SUCCESS);
  EXPECT_TRUE(cachedKeys(mHandle).empty());
  ASSERT_EQ(createPermutationPlan(mHandle, {4, 5}), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(cachedKeys(mHandle).size(), 1u);
}

// Several threads filing plans into one cache keep it whole: never more
// lines than the capacity, and every line one of theirs.
TEST_F(EmulatorPlanCacheTest, ConcurrentPlansKeepTheCacheWhole) {
  PlanCache cache;
  cache.resize(8);
  constexpr size_t kThreads = 4;
  constexpr size_t kProblemsPerThread = 6;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&cache, t] {
      for (size_t round = 0; round < 50; ++round)
        for (size_t i = 0; i < kProblemsPerThread; ++i) {
          Problem p(t + 1, i + 1);
          cache.recordPlan(p.desc, kBackend);
        }
    });
  for (std::thread& thread : threads)
    thread.join();

  const PlanCacheFileContents contents = cache.contents();
  EXPECT_EQ(contents.lines.size(), 8u);
  std::vector<uint64_t> known;
  for (size_t t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < kProblemsPerThread; ++i)
      known.push_back(Problem(t + 1, i + 1).key());
  for (const PlanCacheFileLine& line : contents.lines)
    EXPECT_NE(std::find(known.begin(), known.end(), line.hash), known.end());
  for (size_t i = 1; i < contents.lines.size(); ++i)
    EXPECT_LT(contents.lines[i - 1].time, contents.lines[i].time);
}

// --- Hostile paths -----------------------------------------------------------

// What may stand at a cache file's path instead of the file a caller
// expects. Both writers share the path handling, so both are driven.
enum class PathKind { Directory, Fifo, LinkToAnotherFile, LinkToAFifo, WriteOverTheFileSizeLimit };

const char* pathKindName(PathKind kind) {
  switch (kind) {
  case PathKind::Directory:
    return "Directory";
  case PathKind::Fifo:
    return "Fifo";
  case PathKind::LinkToAnotherFile:
    return "LinkToAnotherFile";
  case PathKind::LinkToAFifo:
    return "LinkToAFifo";
  case PathKind::WriteOverTheFileSizeLimit:
    return "WriteOverTheFileSizeLimit";
  }
  return "?";
}

// The plan cache's or the kernel cache's pair of file calls, and a way to
// give a handle's cache more than a new handle holds, so that its file is
// larger than a new handle's.
struct CacheFiles {
  const char* name;
  mireloStatus_t (*write)(mireloHandle_t, const char*);
  mireloStatus_t (*read)(mireloHandle_t, const char*);
  void (*fill)(mireloHandle_t, const std::string& scratchDirectory);
};

struct HostilePath {
  CacheFiles cache;
  PathKind kind;
  mireloStatus_t expectedWrite;
};

void PrintTo(const HostilePath& row, std::ostream* os) {
  *os << row.cache.name << "_" << pathKindName(row.kind);
}

mireloStatus_t readPlanCache(mireloHandle_t handle, const char* path) {
  uint32_t linesRead = 0;
  return mireloHandleReadPlanCacheFromFile(handle, path, &linesRead);
}

// Three lines where a new handle holds none.
void fillPlanCache(mireloHandle_t handle, const std::string& scratchDirectory) {
  const std::string input = scratchDirectory + "/lines.bin";
  writeBytes(input, mirelo::emulator::serializePlanCacheFile(
                       {5, {{0x1111, 1, kSecond}, {0x2222, 2, 3 * kSecond},
                            {0x3333, 3, 2 * kSecond}}}));
  ASSERT_EQ(readPlanCache(handle, input.c_str()), MIRELO_STATUS_SUCCESS);
  std::filesystem::remove(input);
}

// The kernels of a permutation's plan, where a new handle holds none.
void fillKernelCache(mireloHandle_t handle, const std::string&) {
  ASSERT_EQ(createPermutationPlan(handle, {2, 3}), MIRELO_STATUS_SUCCESS);
}

const CacheFiles kPlanCacheFiles{"PlanCache", &mireloHandleWritePlanCacheToFile, &readPlanCache,
                                 &fillPlanCache};
const CacheFiles kKernelCacheFiles{"KernelCache", &mireloWriteKernelCacheToFile,
                                   &mireloReadKernelCacheFromFile, &fillKernelCache};

const CacheFiles& cacheOf(const CacheFiles& cache) { return cache; }
const CacheFiles& cacheOf(const HostilePath& row) { return row.cache; }

// A scratch directory of the test's own, removed with everything in it, and
// a handle whose cache (the row's) holds more than a new handle's.
template <typename Row> class CacheFileTest : public testing::TestWithParam<Row> {
protected:
  void SetUp() override {
    ASSERT_FALSE(mScratch.path().empty());
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(cacheOf(this->GetParam()).fill(mHandle, mScratch.path()));
  }
  void TearDown() override { mireloDestroy(mHandle); }

  std::string path(const char* name) const { return mScratch.path(name); }

  // What a call of `cache` writes from a new handle: a good file, and a
  // smaller one than mHandle's.
  Bytes newHandleFile(const CacheFiles& cache) {
    mireloHandle_t fresh = nullptr;
    EXPECT_EQ(mireloCreate(&fresh), MIRELO_STATUS_SUCCESS);
    const std::string scratch = path("fresh.bin");
    EXPECT_EQ(cache.write(fresh, scratch.c_str()), MIRELO_STATUS_SUCCESS);
    mireloDestroy(fresh);
    Bytes bytes = readBytes(scratch);
    std::filesystem::remove(scratch);
    return bytes;
  }

  ScopedEnvironmentVariable mCacheOn{kDisablePlanCache, "0"};
  ScratchDirectory mScratch{"mirelo_hostile_path"};
  mireloHandle_t mHandle = nullptr;
};

class EmulatorCacheHostilePathTest : public CacheFileTest<HostilePath> {};

TEST_P(EmulatorCacheHostilePathTest, WriteKeepsWhatWasThereAndNeverBlocks) {
  const HostilePath& row = GetParam();
  const std::string where = std::string("case ") + row.cache.name + "_" + pathKindName(row.kind);
  const std::string target = path("cache.bin");
  // What mHandle writes where nothing stands in its way, and what a new
  // handle writes: the old, good file that a failed write must leave.
  const std::string reference = path("reference.bin");
  ASSERT_EQ(row.cache.write(mHandle, reference.c_str()), MIRELO_STATUS_SUCCESS);
  const Bytes written = readBytes(reference);
  std::filesystem::remove(reference);
  const Bytes old = newHandleFile(row.cache);
  ASSERT_LT(old.size(), written.size()) << where << ": the case cannot show a cut-short file";
  // Not a cache: bytes that show a shift or an overwrite at any index.
  Bytes linkTarget(97);
  for (size_t i = 0; i < linkTarget.size(); ++i)
    linkTarget[i] = static_cast<unsigned char>(i * 37 + 11);

  std::vector<std::string> expectedEntries = {"cache.bin"};
  switch (row.kind) {
  case PathKind::Directory:
    ASSERT_TRUE(std::filesystem::create_directory(target)) << where;
    break;
  case PathKind::Fifo:
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0) << where;
    break;
  case PathKind::LinkToAnotherFile:
    writeBytes(path("other.bin"), linkTarget);
    ASSERT_EQ(::symlink(path("other.bin").c_str(), target.c_str()), 0) << where;
    expectedEntries.push_back("other.bin");
    break;
  case PathKind::LinkToAFifo:
    // A link is replaced whatever it leads to, so its target's kind cannot
    // refuse the write or block it.
    ASSERT_EQ(::mkfifo(path("other.fifo").c_str(), 0600), 0) << where;
    ASSERT_EQ(::symlink(path("other.fifo").c_str(), target.c_str()), 0) << where;
    expectedEntries.push_back("other.fifo");
    break;
  case PathKind::WriteOverTheFileSizeLimit:
    writeBytes(target, old);
    break;
  }

  mireloStatus_t status = MIRELO_STATUS_SUCCESS;
  bool blocked = false;
  {
    // Only the write runs under the limit: the files above are written, and
    // the checks below read, without it.
    std::optional<FileSizeLimit> limit;
    if (row.kind == PathKind::WriteOverTheFileSizeLimit) {
      limit.emplace(written.size() - 1);
      ASSERT_TRUE(limit->lowered()) << where << ": the file-size limit cannot be lowered";
    }
    status = unlessBlockedOnFifo(target, [&] { return row.cache.write(mHandle, target.c_str()); },
                                 blocked);
  }
  EXPECT_FALSE(blocked) << where << ": the write blocked on the FIFO at the path";
  EXPECT_EQ(status, row.expectedWrite)
      << where << ": write expected " << testing::PrintToString(row.expectedWrite) << ", got "
      << testing::PrintToString(status);

  // Nothing left beside the path: no temporary file, no second name.
  EXPECT_EQ(mScratch.entries(), expectedEntries) << where;
  std::error_code error;
  const std::filesystem::file_status left = std::filesystem::symlink_status(target, error);
  switch (row.kind) {
  case PathKind::Directory:
    EXPECT_TRUE(std::filesystem::is_directory(left)) << where;
    EXPECT_TRUE(std::filesystem::is_empty(target, error)) << where;
    break;
  case PathKind::Fifo:
    EXPECT_TRUE(std::filesystem::is_fifo(left)) << where;
    break;
  case PathKind::LinkToAnotherFile: {
    EXPECT_TRUE(std::filesystem::is_regular_file(left))
        << where << ": the link was not replaced by a regular file";
    EXPECT_TRUE(sameElements(readBytes(path("other.bin")), linkTarget))
        << where << ": the link's target was written";
    EXPECT_TRUE(sameElements(readBytes(target), written))
        << where << ": the file replacing the link";
    break;
  }
  case PathKind::LinkToAFifo: {
    // Read only what is a regular file: a link left to the FIFO would
    // block this test's own read.
    ASSERT_TRUE(std::filesystem::is_regular_file(left))
        << where << ": the link was not replaced by a regular file";
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path("other.fifo"))))
        << where;
    EXPECT_TRUE(sameElements(readBytes(target), written))
        << where << ": the file replacing the link";
    break;
  }
  case PathKind::WriteOverTheFileSizeLimit: {
    EXPECT_TRUE(std::filesystem::is_regular_file(left)) << where;
    EXPECT_TRUE(sameElements(readBytes(target), old)) << where << ": the old file changed";
    break;
  }
  }

  // Whatever is left reads without blocking: the old file or the new one
  // as a cache, anything else as an I/O error.
  const mireloStatus_t expectedRead =
      row.kind == PathKind::Directory || row.kind == PathKind::Fifo ? MIRELO_STATUS_IO_ERROR
                                                                    : MIRELO_STATUS_SUCCESS;
  mireloHandle_t reader = nullptr;
  ASSERT_EQ(mireloCreate(&reader), MIRELO_STATUS_SUCCESS);
  const mireloStatus_t readStatus =
      unlessBlockedOnFifo(target, [&] { return row.cache.read(reader, target.c_str()); }, blocked);
  mireloDestroy(reader);
  EXPECT_FALSE(blocked) << where << ": the read blocked on the FIFO at the path";
  EXPECT_EQ(readStatus, expectedRead)
      << where << ": read expected " << testing::PrintToString(expectedRead) << ", got "
      << testing::PrintToString(readStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EmulatorCacheHostilePathTest,
    testing::Values(
        HostilePath{kPlanCacheFiles, PathKind::Directory, MIRELO_STATUS_IO_ERROR},
        HostilePath{kPlanCacheFiles, PathKind::Fifo, MIRELO_STATUS_IO_ERROR},
        HostilePath{kPlanCacheFiles, PathKind::LinkToAnotherFile, MIRELO_STATUS_SUCCESS},
        HostilePath{kPlanCacheFiles, PathKind::LinkToAFifo, MIRELO_STATUS_SUCCESS},
        HostilePath{kPlanCacheFiles, PathKind::WriteOverTheFileSizeLimit, MIRELO_STATUS_IO_ERROR},
        HostilePath{kKernelCacheFiles, PathKind::Directory, MIRELO_STATUS_IO_ERROR},
        HostilePath{kKernelCacheFiles, PathKind::Fifo, MIRELO_STATUS_IO_ERROR},
        HostilePath{kKernelCacheFiles, PathKind::LinkToAnotherFile, MIRELO_STATUS_SUCCESS},
        HostilePath{kKernelCacheFiles, PathKind::LinkToAFifo, MIRELO_STATUS_SUCCESS},
        HostilePath{kKernelCacheFiles, PathKind::WriteOverTheFileSizeLimit,
                    MIRELO_STATUS_IO_ERROR}),
    [](const testing::TestParamInfo<HostilePath>& info) {
      return std::string(info.param.cache.name) + "_" + pathKindName(info.param.kind);
    });

void PrintTo(const CacheFiles& cache, std::ostream* os) { *os << cache.name; }

std::string cacheFilesName(const testing::TestParamInfo<CacheFiles>& info) {
  return info.param.name;
}

class EmulatorCacheLinkReadTest : public CacheFileTest<CacheFiles> {};

// Where a write replaces a link, a read follows it: a cache kept behind a
// link (relative, as a user would make it beside the cache) loads whole,
// and neither the link nor the file it leads to changes.
TEST_P(EmulatorCacheLinkReadTest, ReadFollowsALinkToACacheAndLeavesBothAsTheyWere) {
  const CacheFiles& cache = GetParam();
  const std::string where = std::string("case ") + cache.name;
  const std::string target = path("target.bin");
  const std::string link = path("cache.bin");
  ASSERT_EQ(cache.write(mHandle, target.c_str()), MIRELO_STATUS_SUCCESS) << where;
  const Bytes saved = readBytes(target);
  ASSERT_LT(newHandleFile(cache).size(), saved.size())
      << where << ": a read that loaded nothing would go unseen";
  ASSERT_EQ(::symlink("target.bin", link.c_str()), 0) << where;

  mireloHandle_t reader = nullptr;
  ASSERT_EQ(mireloCreate(&reader), MIRELO_STATUS_SUCCESS);
  const mireloStatus_t status = cache.read(reader, link.c_str());
  const std::string back = path("back.bin");
  const mireloStatus_t writeStatus = cache.write(reader, back.c_str());
  mireloDestroy(reader);
  EXPECT_EQ(status, MIRELO_STATUS_SUCCESS)
      << where << ": read through the link expected "
      << testing::PrintToString(MIRELO_STATUS_SUCCESS) << ", got "
      << testing::PrintToString(status);
  ASSERT_EQ(writeStatus, MIRELO_STATUS_SUCCESS) << where;
  // Written back from the reader, the cache is the one the target holds.
  EXPECT_TRUE(sameElements(readBytes(back), saved)) << where << ": the cache read through the link";

  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
      << where << ": the link is gone";
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink(link, error), "target.bin") << where;
  EXPECT_TRUE(sameElements(readBytes(target), saved)) << where << ": the link's target changed";
  EXPECT_EQ(mScratch.entries(), (std::vector<std::string>{"back.bin", "cache.bin", "target.bin"}))
      << where;
}

INSTANTIATE_TEST_SUITE_P(Caches, EmulatorCacheLinkReadTest,
                         testing::Values(kPlanCacheFiles, kKernelCacheFiles), cacheFilesName);

class EmulatorCacheFileModeTest : public CacheFileTest<CacheFiles> {};

// Written through a rename, a cache file still gets the permissions a plain
// create gives, and a replaced file keeps its own: a cache shared with other
// users stays readable to them after a rewrite.
TEST_P(EmulatorCacheFileModeTest, WriteGivesTheModeOfAPlainCreateOrOfTheReplacedFile) {
  const CacheFiles& cache = GetParam();
  for (const mirelo_test::FileModeCase& c : mirelo_test::kFileModeCases) {
    SCOPED_TRACE(std::string("cache ") + cache.name);
    const std::string file = path((std::string(c.name) + ".bin").c_str());
    const std::string linkTarget = path((std::string(c.name) + ".target").c_str());
    ASSERT_NO_FATAL_FAILURE(mirelo_test::prepareFileModeCase(c, file, linkTarget));
    mireloStatus_t status = MIRELO_STATUS_SUCCESS;
    {
      const mirelo_test::ScopedUmask mask(c.umask);
      status = cache.write(mHandle, file.c_str());
    }
    ASSERT_EQ(status, MIRELO_STATUS_SUCCESS) << "case " << c.name;
    mirelo_test::expectFileModeAfterWrite(c, file, linkTarget);
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, EmulatorCacheFileModeTest,
                         testing::Values(kPlanCacheFiles, kKernelCacheFiles), cacheFilesName);

// A FIFO without a writer and an endless device at the path of a read:
// refused as no regular file, at once.
TEST_F(EmulatorPlanCacheTest, ReadsRefuseFifosAndDevicesWithoutBlocking) {
  const ScratchDirectory scratch("mirelo_fifo_read");
  ASSERT_FALSE(scratch.path().empty());
  const std::string fifo = scratch.path("cache.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    bool blocked = false;
    const mireloStatus_t status = unlessBlockedOnFifo(
        fifo, [&] { return readPlanCache(handle, path.c_str()); }, blocked);
    EXPECT_FALSE(blocked) << path;
    EXPECT_EQ(status, MIRELO_STATUS_IO_ERROR)
        << path << ": expected " << testing::PrintToString(MIRELO_STATUS_IO_ERROR) << ", got "
        << testing::PrintToString(status);
  }
  mireloDestroy(handle);
}

} // namespace
