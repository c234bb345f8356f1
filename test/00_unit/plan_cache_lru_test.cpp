// Tests of the plan cache's recency order: the library's updatable priority
// queue, compiled in here, and what a handle's full plan cache keeps and
// drops, seen through plan-cache files that the tests write and read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "api_objects.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"
#include "plan_cache.hpp"
#include "util.hpp"

namespace {

using Queue = mirelo::UpdatablePriorityQueue<unsigned long, int>;
using Items = std::vector<std::pair<unsigned long, int>>;

// Pops the queue empty and returns its elements in pop order.
Items drain(Queue& queue) {
  Items items;
  while (!queue.empty()) {
    items.push_back(queue.top());
    queue.pop();
  }
  return items;
}

TEST(UpdatablePriorityQueueTest, IsMoveOnly) {
  static_assert(!std::is_copy_constructible_v<Queue>);
  static_assert(!std::is_copy_assignable_v<Queue>);
  static_assert(std::is_move_constructible_v<Queue>);
  static_assert(std::is_move_assignable_v<Queue>);
}

TEST(UpdatablePriorityQueueTest, SortedMatchesPopOrderWithoutChangingQueue) {
  Queue queue;
  queue.push(1, 30);
  queue.push(2, 10);
  queue.push(3, 20);
  queue.push(4, 40);
  // The last, largest priority becomes the smallest: key 4 must rise from
  // the bottom to the top.
  EXPECT_TRUE(queue.updateItem(4, 5));
  Items sorted = queue.sorted();
  EXPECT_EQ(sorted, (Items{{4, 5}, {2, 10}, {3, 20}, {1, 30}}));
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_EQ(drain(queue), sorted);
}

TEST(UpdatablePriorityQueueTest, MoveKeepsElements) {
  Queue original;
  original.push(1, 30);
  original.push(2, 10);
  Queue moved(std::move(original));
  // Found only through the key index that `moved` took over.
  EXPECT_TRUE(moved.updateItem(1, 5));
  EXPECT_EQ(drain(moved), (Items{{1, 5}, {2, 10}}));
}

using HashId = mirelo::PlanCache::HashId;
using Uid = mirelo::PlanCache::Uid;
using TimePoint = mirelo::PlanCache::time_point;

// One plan-cache line: the key, then the solution stored under it.
struct CacheLine {
  HashId hash;
  Uid uid;
};

// A fresh path in googletest's temporary directory, named after the running
// test and a tag, whose file is removed at the end of the scope. Nothing is
// created until something writes the path.
struct TempFile {
  explicit TempFile(const char* tag) {
    std::ostringstream path;
    path << testing::TempDir() << "mirelo_"
         << testing::UnitTest::GetInstance()->current_test_info()->name() << "_" << tag
         << "_" << std::hex << std::random_device()() << std::random_device()() << ".bin";
    mPath = path.str();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(mPath.c_str()); }

  const char* c_str() const { return mPath.c_str(); }

  std::string mPath;
};

// Runs a callable at the end of the scope, however the scope is left.
template <typename F> struct ScopeExit {
  F mFn;
  ~ScopeExit() { mFn(); }
};

template <typename T> void writeField(std::ofstream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <typename T> void readField(std::ifstream& in, T& value) {
  in.read(reinterpret_cast<char*>(&value), sizeof(value));
}

// One line with the time of its last use, in seconds after the epoch.
struct TimedLine {
  HashId hash;
  Uid uid;
  int64_t seconds;
};

// Writes a plan-cache file of capacity `maxCachelines` whose time list
// names the lines in `timeOrder` (positions in `lines`), which need not be
// the order of the line list.
void writeTimedCacheFile(const TempFile& file, uint32_t maxCachelines,
                         const std::vector<TimedLine>& lines,
                         const std::vector<size_t>& timeOrder) {
  std::ofstream out(file.mPath, std::ios::binary | std::ios::trunc);
  const uint64_t size = lines.size();
  writeField(out, maxCachelines);
  writeField(out, size);
  for (const TimedLine& line : lines) {
    writeField(out, line.hash);
    writeField(out, line.uid);
  }
  writeField(out, size);
  for (size_t position : timeOrder) {
    const TimePoint time{std::chrono::seconds(lines[position].seconds)};
    writeField(out, lines[position].hash);
    writeField(out, static_cast<int64_t>(time.time_since_epoch().count()));
  }
  out.flush();
  EXPECT_TRUE(out.good()) << "cannot write the plan cache file " << file.mPath;
}

// Writes a plan-cache file of capacity `maxCachelines` whose lines were last
// used in list order: line i at i + 1 seconds after the epoch.
void writeCacheFile(const TempFile& file, uint32_t maxCachelines,
                    const std::vector<CacheLine>& lines) {
  std::vector<TimedLine> timed;
  std::vector<size_t> timeOrder;
  for (size_t i = 0; i < lines.size(); ++i) {
    timed.push_back({lines[i].hash, lines[i].uid, static_cast<int64_t>(i + 1)});
    timeOrder.push_back(i);
  }
  writeTimedCacheFile(file, maxCachelines, timed, timeOrder);
}

// How many whole 16-byte lines fit after the 12-byte header of a file.
uint64_t linesThatFit(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error || bytes < 12 ? 0 : (bytes - 12) / 16;
}

// The line list of a plan-cache file, in file order. A file cut short is a
// non-fatal failure. Its count is the file's word, so it is bounded by the
// lines the file can hold before a list is sized by it: a count beyond them
// is reported like a file cut short instead of exhausting memory.
std::vector<CacheLine> readCacheFile(const TempFile& file) {
  std::ifstream in(file.mPath, std::ios::binary);
  if (!in.is_open()) {
    ADD_FAILURE() << "cannot open the plan cache file " << file.mPath;
    return {};
  }
  uint32_t maxCachelines = 0;
  uint64_t size = 0;
  readField(in, maxCachelines);
  readField(in, size);
  std::vector<CacheLine> lines;
  if (in.good()) {
    const uint64_t fit = linesThatFit(file.mPath);
    lines.resize(std::min(size, fit));
    for (CacheLine& line : lines) {
      readField(in, line.hash);
      readField(in, line.uid);
    }
    if (size > fit)
      in.setstate(std::ios::failbit);
  }
  EXPECT_TRUE(in.good()) << "truncated plan cache file " << file.mPath;
  return lines;
}

std::set<HashId> hashesIn(const TempFile& file) {
  std::set<HashId> hashes;
  for (const CacheLine& line : readCacheFile(file))
    hashes.insert(line.hash);
  return hashes;
}

// The runtime's allocation for a typed device pointer.
template <typename T> nuvError_t nuvMalloc(T** ptr, size_t size) {
  return ::nuvMalloc(reinterpret_cast<void**>(ptr), size);
}

// Creates and runs, through `handle`, the plan of one fixed problem: a
// packed 4 x 5 single-precision tensor permuted into its transpose. It
// exists for the line it leaves in the handle's plan cache; the values are
// never looked at. With `estimateOnly` it stops after the workspace
// estimate, before any plan exists.
void runPermute(mireloHandle_t handle, bool estimateOnly = false) {
  const int64_t M = 4;
  const int64_t N = 5;
  const int64_t lensA[] = {M, N};
  const int64_t lensB[] = {N, M};
  const int32_t modeA[] = {0, 1};
  const int32_t modeB[] = {1, 0};

  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descB = nullptr;
  mireloOperationDescriptor_t opDesc = nullptr;
  mireloPlanPreference_t pref = nullptr;
  mireloPlan_t plan = nullptr;
  float* dA = nullptr;
  float* dB = nullptr;
  ScopeExit cleanup{[&] {
    nuvFree(dA);
    nuvFree(dB);
    if (plan != nullptr)
      mireloDestroyPlan(plan);
    if (pref != nullptr)
      mireloDestroyPlanPreference(pref);
    if (opDesc != nullptr)
      mireloDestroyOperationDescriptor(opDesc);
    if (descA != nullptr)
      mireloDestroyTensorDescriptor(descA);
    if (descB != nullptr)
      mireloDestroyTensorDescriptor(descB);
  }};

  ASSERT_EQ(mireloCreateTensorDescriptor(
                handle, &descA, 2, lensA, nullptr, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(
                handle, &descB, 2, lensB, nullptr, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePermutation(handle, &opDesc, descA, modeA, MIRELO_OP_IDENTITY,
                                    descB, modeB, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlanPreference(
                handle, &pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  uint64_t wsSize = 0;
  ASSERT_EQ(mireloEstimateWorkspaceSize(
                handle, opDesc, pref, MIRELO_WORKSPACE_DEFAULT, &wsSize),
            MIRELO_STATUS_SUCCESS);
  if (estimateOnly)
    return;
  ASSERT_EQ(mireloCreatePlan(handle, &plan, opDesc, pref, wsSize), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvMalloc(&dA, sizeof(float) * M * N), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&dB, sizeof(float) * M * N), nuvSuccess);
  float alpha = 1.0f;
  ASSERT_EQ(mireloPermute(handle, plan, &alpha, dA, dB, nullptr), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
}

// The line that the permutation of runPermute leaves in an empty plan
// cache, found through a handle and a file of its own.
void permuteCacheLine(CacheLine* line) {
  TempFile file("permute");
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  ScopeExit destroyHandle{[&] { mireloDestroy(handle); }};
  ASSERT_NO_FATAL_FAILURE(runPermute(handle));
  ASSERT_EQ(mireloHandleWritePlanCacheToFile(handle, file.c_str()), MIRELO_STATUS_SUCCESS)
      << "file " << file.mPath;
  std::vector<CacheLine> lines = readCacheFile(file);
  ASSERT_EQ(lines.size(), 1u);
  *line = lines[0];
}

// Reads `input` into the cache of `handle`, which must report
// `expectedLines` lines loaded.
void loadCache(mireloHandle_t handle, const TempFile& input, uint32_t expectedLines) {
  uint32_t numLines = 0;
  ASSERT_EQ(mireloHandleReadPlanCacheFromFile(handle, input.c_str(), &numLines),
            MIRELO_STATUS_SUCCESS) << "file " << input.mPath;
  ASSERT_EQ(numLines, expectedLines) << "file " << input.mPath;
}

// The keys of the lines `handle` writes to `output`; none when the write
// fails, which fails the test.
std::set<HashId> savedHashes(mireloHandle_t handle, const TempFile& output) {
  const mireloStatus_t status = mireloHandleWritePlanCacheToFile(handle, output.c_str());
  EXPECT_EQ(status, MIRELO_STATUS_SUCCESS) << "file " << output.mPath;
  return status == MIRELO_STATUS_SUCCESS ? hashesIn(output) : std::set<HashId>{};
}

// The file tests drive the library's plan cache, so they cannot run while
// it is switched off.
class PlanCacheFileTest : public testing::Test {
protected:
  void SetUp() override {
    if (mirelo::checkEnvironmentVariableEnabled("MIRELO_DISABLE_PLAN_CACHE"))
      GTEST_SKIP() << "plan cache disabled by MIRELO_DISABLE_PLAN_CACHE";
  }
};

// Tests of what the permutation of runPermute does to a handle's cache. The
// line it files is learnt first, from a handle and a file of its own.
class PermuteLineTest : public PlanCacheFileTest {
protected:
  void SetUp() override {
    PlanCacheFileTest::SetUp();
    if (IsSkipped())
      return;
    ASSERT_NO_FATAL_FAILURE(permuteCacheLine(&mPermute));
  }

  // The keys a fresh handle saves after it has loaded `input`, which must
  // report `loadedLines` lines, and then run the permutation; none after a
  // failure, which fails the test.
  std::set<HashId> savedAfterPermute(const TempFile& input, uint32_t loadedLines) {
    mirelo_test::ApiObjects api;
    loadCache(api.handle, input, loadedLines);
    if (HasFatalFailure())
      return {};
    runPermute(api.handle);
    if (HasFatalFailure())
      return {};
    TempFile output("out");
    return savedHashes(api.handle, output);
  }

  CacheLine mPermute{};
};

// A loaded cache is written whole, twice onto the same file, and the file
// outlives the handle.
TEST_F(PlanCacheFileTest, WriteThenDestroyHandle) {
  TempFile input("in");
  TempFile output("out");
  writeCacheFile(input, 8, {{0x1111, 1}, {0x2222, 2}, {0x3333, 3}});
  mireloHandle_t handle = nullptr;
  uint32_t numLines = 0;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  ScopeExit destroyHandle{[&] {
    if (handle != nullptr)
      mireloDestroy(handle);
  }};
  ASSERT_EQ(mireloHandleReadPlanCacheFromFile(handle, input.c_str(), &numLines),
            MIRELO_STATUS_SUCCESS) << "file " << input.mPath;
  EXPECT_EQ(numLines, 3u);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, output.c_str()), MIRELO_STATUS_SUCCESS)
      << "file " << output.mPath;
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, output.c_str()), MIRELO_STATUS_SUCCESS)
      << "file " << output.mPath;
  EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_SUCCESS);
  handle = nullptr;
  EXPECT_EQ(hashesIn(output), (std::set<HashId>{0x1111, 0x2222, 0x3333}));
}

// A full cache makes room for a new plan's line by dropping the line used
// least recently (0x1111), not the most recent one and not for its age.
TEST_F(PermuteLineTest, FullCacheEvictsLeastRecentlyUsedForNewLine) {
  TempFile input("in");
  writeCacheFile(input, 2, {{0x1111, 1}, {0x2222, 2}});
  EXPECT_EQ(savedAfterPermute(input, 2), (std::set<HashId>{0x2222, mPermute.hash}));
}

// A full cache that already holds the plan's line refreshes it and drops
// nothing, not even its least recently used line.
TEST_F(PermuteLineTest, FullCacheUpdatesExistingLineInPlace) {
  TempFile input("in");
  writeCacheFile(input, 2, {{0x1111, 1}, mPermute});
  EXPECT_EQ(savedAfterPermute(input, 2), (std::set<HashId>{0x1111, mPermute.hash}));
}

// Shrinking below the line count evicts least recently used lines until the
// count fits, and not one more. The file lists the lines out of their time
// order: 0x1111 is the most recent, 0x2222 the least.
TEST_F(PlanCacheFileTest, ShrinkingEvictsLeastRecentlyUsedLinesUntilTheCountFits) {
  const std::vector<TimedLine> lines = {{0x1111, 1, 3}, {0x2222, 2, 1}, {0x3333, 3, 2}};
  struct Shrink {
    uint32_t capacity;
    std::set<HashId> kept;
  };
  for (const Shrink& shrink : {Shrink{3, {0x1111, 0x2222, 0x3333}}, Shrink{2, {0x1111, 0x3333}},
                               Shrink{1, {0x1111}}}) {
    SCOPED_TRACE("capacity " + std::to_string(shrink.capacity) + " after 3 lines");
    TempFile input("in");
    TempFile output("out");
    writeTimedCacheFile(input, 8, lines, {0, 1, 2});
    mirelo_test::ApiObjects api;
    ASSERT_NO_FATAL_FAILURE(loadCache(api.handle, input, 3));
    ASSERT_EQ(mireloHandleResizePlanCache(api.handle, shrink.capacity), MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(savedHashes(api.handle, output), shrink.kept);
  }
}

// A read gives each time to the line with its key, wherever the time list
// names it: here the time list names 0x2222 (used at 2 s) before 0x1111
// (used at 1 s), so a new plan evicts 0x1111. Matching by position would
// swap the times and evict 0x2222.
TEST_F(PermuteLineTest, ReadMatchesTimesToLinesByKey) {
  TempFile input("in");
  writeTimedCacheFile(input, 2, {{0x1111, 1, 1}, {0x2222, 2, 2}}, {1, 0});
  EXPECT_EQ(savedAfterPermute(input, 2), (std::set<HashId>{0x2222, mPermute.hash}));
}

// Only plan creation puts a line in: a workspace estimate of the same
// problem leaves the cache empty, and the plan then adds its one line.
TEST_F(PermuteLineTest, OnlyPlanCreationInsertsALine) {
  TempFile afterEstimate("estimate");
  TempFile afterPlan("plan");
  mirelo_test::ApiObjects api;
  ASSERT_NO_FATAL_FAILURE(runPermute(api.handle, /*estimateOnly=*/true));
  EXPECT_EQ(savedHashes(api.handle, afterEstimate), std::set<HashId>{})
      << "the estimate filed a line";
  ASSERT_NO_FATAL_FAILURE(runPermute(api.handle));
  EXPECT_EQ(savedHashes(api.handle, afterPlan), std::set<HashId>{mPermute.hash});
}

} // namespace
