#include "plan_cache.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "data_types.hpp"
#include "environment_switch.hpp"
#include "hash.hpp"
#include "plan_cache_key.hpp"

namespace mirelo::emulator {
namespace {

// The problem comparison below names every field of both records. A field
// added to either must be compared too, or two problems that differ only in
// it would share a plan; these checks fail until it is.
static_assert(sizeof(mireloOperationDescriptor) == 304,
              "mireloOperationDescriptor changed: compare the new field in sameFields");
static_assert(sizeof(mireloTensorDescriptor) == 64,
              "mireloTensorDescriptor changed: compare the new field in sameTensor");

constexpr size_t kTensorSlots = 5;
using TensorSlots = std::array<const mireloTensorDescriptor*, kTensorSlots>;

TensorSlots tensorsOf(const mireloOperationDescriptor& problem) {
  return {problem.mDescA, problem.mDescB, problem.mDescC, problem.mDescD, problem.mDescE};
}

// Bit patterns, so that -0 and +0 differ and a NaN equals itself.
bool sameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool sameTensor(const std::optional<mireloTensorDescriptor>& stored,
                const mireloTensorDescriptor* live) {
  if (!stored.has_value() || live == nullptr)
    return !stored.has_value() && live == nullptr;
  return stored->mType == live->mType && stored->mLengths == live->mLengths &&
         stored->mStrides == live->mStrides &&
         stored->mAlignmentRequirement == live->mAlignmentRequirement;
}

// Every field but the five tensor pointers, whose targets are compared
// separately.
bool sameFields(const mireloOperationDescriptor& a, const mireloOperationDescriptor& b) {
  return a.mTag == b.mTag && a.mScalarType == b.mScalarType && sameBits(a.mFlops, b.mFlops) &&
         sameBits(a.mMovedBytes, b.mMovedBytes) && a.mPaddingLeft == b.mPaddingLeft &&
         a.mPaddingRight == b.mPaddingRight && a.mPaddingValue == b.mPaddingValue &&
         a.mOperationType == b.mOperationType && a.mContractionOpId == b.mContractionOpId &&
         a.mModeA == b.mModeA && a.mOpA == b.mOpA && a.mModeB == b.mModeB &&
         a.mOpB == b.mOpB && a.mModeC == b.mModeC && a.mOpC == b.mOpC &&
         a.mModeD == b.mModeD && a.mOpD == b.mOpD && a.mModeE == b.mModeE &&
         a.mOpAC == b.mOpAC && a.mOpABC == b.mOpABC && a.mDescCompute == b.mDescCompute;
}

PlanCache::time_point fromNanoseconds(int64_t count) {
  return PlanCache::time_point(std::chrono::nanoseconds(count));
}

} // namespace

// A deep copy of the problem a line was made for: the record, with its
// tensor pointers cleared, and copies of the tensors they pointed to, which
// the caller may destroy as soon as the plan exists.
struct PlanCache::StoredProblem {
  std::string backend;
  mireloOperationDescriptor record;
  std::array<std::optional<mireloTensorDescriptor>, kTensorSlots> tensors;

  StoredProblem(const mireloOperationDescriptor& problem, std::string_view backendName)
      : backend(backendName), record(problem) {
    record.mDescA = record.mDescB = record.mDescC = record.mDescD = record.mDescE = nullptr;
    const TensorSlots live = tensorsOf(problem);
    for (size_t slot = 0; slot < kTensorSlots; ++slot)
      if (live[slot] != nullptr)
        tensors[slot] = *live[slot];
  }

  bool matches(const mireloOperationDescriptor& problem, std::string_view backendName) const {
    if (backend != backendName || !sameFields(record, problem))
      return false;
    const TensorSlots live = tensorsOf(problem);
    for (size_t slot = 0; slot < kTensorSlots; ++slot)
      if (!sameTensor(tensors[slot], live[slot]))
        return false;
    return true;
  }
};

PlanCache::PlanCache() = default;
PlanCache::~PlanCache() = default;

bool PlanCache::isDisabled() {
  return checkEnvironmentVariableEnabled("MIRELO_DISABLE_PLAN_CACHE");
}

void PlanCache::recordPlan(const mireloOperationDescriptor& problem,
                           std::string_view backendName) noexcept {
  if (isDisabled())
    return;
  try {
    const std::string name(backendName);
    const HashId key = fullPlanCacheKey(&problem, name);
    // The emulator has one solution per backend.
    const Uid uid = Hash{}(name);
    auto stored = std::make_unique<const StoredProblem>(problem, backendName);

    std::lock_guard<std::mutex> lock(mMutex);
    const time_point now = nextUseTime();
    if (auto found = mLines.find(key); found != mLines.end()) {
      Line& line = found->second;
      if (!serves(line, problem, backendName)) {
        // Another problem under the same key: this plan takes the line over.
        line.problem = std::move(stored);
        line.uid = uid;
      }
      mRecency.updateItem(key, now);
      return;
    }

    if (mLines.size() >= mCapacity)
      evictLeastRecentlyUsed();
    mLines.emplace(key, Line{uid, std::move(stored)});
    try {
      mRecency.push(key, now);
    } catch (const std::bad_alloc&) {
      // The queue may be left half-way through the push; start over empty
      // rather than keep lines it cannot order.
      clear();
    }
  } catch (const std::bad_alloc&) {
    // Nothing was changed that leaves the cache inconsistent: the plan just
    // goes unrecorded.
  }
}

std::optional<PlanCache::Uid> PlanCache::lookup(const mireloOperationDescriptor& problem,
                                                std::string_view backendName) const {
  const HashId key = fullPlanCacheKey(&problem, std::string(backendName));
  std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mLines.find(key);
  if (found == mLines.end() || !serves(found->second, problem, backendName))
    return std::nullopt;
  return found->second.uid;
}

void PlanCache::resize(uint32_t capacity) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCapacity = capacity;
  while (mLines.size() > mCapacity)
    evictLeastRecentlyUsed();
}

const char* PlanCache::writeToFile(const char* path) const {
  return writePlanCacheFile(path, contents());
}

const char* PlanCache::readFromFile(const char* path, uint32_t& linesRead) {
  PlanCacheFileContents file;
  if (const char* why = readPlanCacheFile(path, file))
    return why;

  // Built aside and swapped in, so that a failure leaves the cache as it was.
  std::unordered_map<HashId, Line> lines;
  lines.reserve(file.lines.size());
  RecencyQueue recency;
  time_point latest{};
  for (const PlanCacheFileLine& line : file.lines) {
    lines.emplace(line.hash, Line{line.uid, nullptr});
    recency.push(line.hash, fromNanoseconds(line.time));
    latest = std::max(latest, fromNanoseconds(line.time));
  }

  std::lock_guard<std::mutex> lock(mMutex);
  mCapacity = file.capacity;
  mLines.swap(lines);
  mRecency = std::move(recency);
  mLatest = std::max(mLatest, latest);
  // The parser allows no more lines than the capacity, a 32-bit count.
  linesRead = static_cast<uint32_t>(file.lines.size());
  return nullptr;
}

PlanCacheFileContents PlanCache::contents() const {
  std::lock_guard<std::mutex> lock(mMutex);
  PlanCacheFileContents result;
  result.capacity = mCapacity;
  result.lines.reserve(mLines.size());
  for (const auto& [key, time] : mRecency.sorted())
    result.lines.push_back({key, mLines.at(key).uid, time.time_since_epoch().count()});
  return result;
}

bool PlanCache::serves(const Line& line, const mireloOperationDescriptor& problem,
                       std::string_view backendName) {
  return line.problem == nullptr || line.problem->matches(problem, backendName);
}

PlanCache::time_point PlanCache::nextUseTime() {
  time_point now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  if (now <= mLatest)
    now = mLatest == time_point::max() ? mLatest : mLatest + std::chrono::nanoseconds(1);
  mLatest = now;
  return now;
}

void PlanCache::evictLeastRecentlyUsed() {
  if (mRecency.empty())
    return;
  mLines.erase(mRecency.topKey());
  mRecency.pop();
}

void PlanCache::clear() {
  mLines.clear();
  mRecency = RecencyQueue();
}

} // namespace mirelo::emulator
