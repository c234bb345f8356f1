// The plan cache of one library handle.
#ifndef MIRELO_EMULATOR_PLAN_CACHE_HPP
#define MIRELO_EMULATOR_PLAN_CACHE_HPP

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "mirelo_types.h"
#include "plan_cache_file.hpp"
// By its path from the project root: the library's header has the same
// name as this one.
#include "library/src/include/plan_cache.hpp"

namespace mirelo::emulator {

/// Lines of a solution uid under the full plan-cache key of a problem and
/// its backend, evicted least recently used first.
///
/// Only plan creation puts lines in (recordPlan); a new handle's cache
/// starts empty. Keys are hashes and can collide (they ignore padding and
/// the scalar type, and different splits of the mode lists collide by
/// design), so a line made by a plan keeps a copy of its problem and a hit
/// is confirmed field by field: a mismatch is a miss, never a wrong plan.
/// Lines read from a file carry no problem and match any problem with their
/// key.
///
/// Recency is the time of last use in nanoseconds since 1970 (system
/// clock). Each use is stamped strictly later than every time the cache
/// holds, so a step of the clock or a file from a clock that runs ahead can
/// never make a line just used look older than another.
///
/// While MIRELO_DISABLE_PLAN_CACHE is switched on, recordPlan does nothing;
/// the interface calls give the switch its meaning for themselves.
///
/// Every member is safe to call from several threads at once.
class PlanCache {
public:
  using HashId = mirelo::PlanCache::HashId;
  using Uid = mirelo::PlanCache::Uid;
  using time_point = mirelo::PlanCache::time_point;

  /// The capacity of a new handle's cache, in lines.
  static constexpr uint32_t kDefaultCapacity = 64;

  PlanCache();
  ~PlanCache();
  PlanCache(const PlanCache&) = delete;
  PlanCache& operator=(const PlanCache&) = delete;

  /// Whether MIRELO_DISABLE_PLAN_CACHE switches the cache off, read anew.
  static bool isDisabled();

  /// Files the plan just made for \p problem by the backend \p backendName:
  /// refreshes its line on a confirmed hit, replaces the line on a key that
  /// holds another problem, and otherwise adds a line, evicting the least
  /// recently used one when the cache is full. \p problem's tensor
  /// descriptors must be alive during the call; the line keeps copies.
  /// Never fails: when memory runs out the cache forgets instead.
  void recordPlan(const mireloOperationDescriptor& problem, std::string_view backendName) noexcept;

  /// The uid of the line that serves \p problem on \p backendName: a line
  /// made for an equal problem, or a line read from a file under its key.
  /// Looking does not count as a use.
  std::optional<Uid> lookup(const mireloOperationDescriptor& problem,
                            std::string_view backendName) const;

  /// Sets the capacity, evicting least recently used lines down to it.
  /// \p capacity must be above 0.
  void resize(uint32_t capacity);

  /// Creates or replaces the file at \p path with every line held, as
  /// writePlanCacheFile does. Returns null on success, otherwise why not;
  /// the path then holds what it held before.
  const char* writeToFile(const char* path) const;

  /// Replaces the whole cache by the file at \p path: its capacity, its
  /// lines and their times. Returns null and sets \p linesRead on success;
  /// otherwise returns why the file was refused and changes nothing.
  const char* readFromFile(const char* path, uint32_t& linesRead);

  /// The capacity and every line held, least recently used first.
  PlanCacheFileContents contents() const;

private:
  struct StoredProblem;
  struct Line {
    Uid uid;
    // Null for a line read from a file.
    std::unique_ptr<const StoredProblem> problem;
  };
  using RecencyQueue = UpdatablePriorityQueue<HashId, time_point>;

  static bool serves(const Line& line, const mireloOperationDescriptor& problem,
                     std::string_view backendName);
  time_point nextUseTime();
  void evictLeastRecentlyUsed();
  void clear();

  mutable std::mutex mMutex;
  uint32_t mCapacity = kDefaultCapacity;
  std::unordered_map<HashId, Line> mLines;
  RecencyQueue mRecency;
  // The latest time the cache has stamped or read.
  time_point mLatest{};
};

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_PLAN_CACHE_HPP
