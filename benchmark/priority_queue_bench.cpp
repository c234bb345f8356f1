// The plan cache's recency queue against two standard baselines, on the
// same workload of N keys: N pushes, then N priority updates of queued keys,
// then N pops. N is 64, a cache of the default size, and 65536, a cache far
// larger than any a handle is given, where the structures' memory traffic
// shows; both keep a default run to a few seconds.
//
// std::priority_queue cannot change a queued priority, so it runs the pushes
// and pops only and bounds what a plain binary heap costs. A std::set of
// (priority, key) with a map from key to priority is the usual updatable
// alternative.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <queue>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plan_cache.hpp"

namespace {

// Priorities and update targets for `operations` keys, drawn before the
// timed loop from a fixed seed, so that every case sees the same sequence
// and the drawing is not timed.
struct Workload {
  std::vector<int> pushPriorities;
  std::vector<unsigned long> updateKeys;
  std::vector<int> updatePriorities;

  explicit Workload(size_t operations) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyPriority(0, 1 << 30);
    std::uniform_int_distribution<unsigned long> anyKey(0, operations - 1);
    for (size_t i = 0; i < operations; ++i) {
      pushPriorities.push_back(anyPriority(random));
      updateKeys.push_back(anyKey(random));
      updatePriorities.push_back(anyPriority(random));
    }
  }
};

void workloadSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(64)->Arg(1 << 16)->Unit(benchmark::kMicrosecond);
}

void BM_UpdatablePriorityQueue(benchmark::State& state) {
  const size_t operations = static_cast<size_t>(state.range(0));
  const Workload work(operations);
  for (auto _ : state) {
    mirelo::UpdatablePriorityQueue<unsigned long, int> queue;
    for (size_t key = 0; key < operations; ++key)
      queue.push(key, work.pushPriorities[key]);
    for (size_t i = 0; i < operations; ++i)
      benchmark::DoNotOptimize(queue.updateItem(work.updateKeys[i], work.updatePriorities[i]));
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.topKey());
      queue.pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * 3 * operations);
}
BENCHMARK(BM_UpdatablePriorityQueue)->Apply(workloadSizes);

void BM_StdPriorityQueueWithoutUpdates(benchmark::State& state) {
  const size_t operations = static_cast<size_t>(state.range(0));
  const Workload work(operations);
  using Entry = std::pair<int, unsigned long>;
  for (auto _ : state) {
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (size_t key = 0; key < operations; ++key)
      queue.emplace(work.pushPriorities[key], key);
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.top());
      queue.pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * operations);
}
BENCHMARK(BM_StdPriorityQueueWithoutUpdates)->Apply(workloadSizes);

void BM_SetAndMap(benchmark::State& state) {
  const size_t operations = static_cast<size_t>(state.range(0));
  const Workload work(operations);
  for (auto _ : state) {
    std::set<std::pair<int, unsigned long>> order;
    std::unordered_map<unsigned long, int> priorities;
    for (size_t key = 0; key < operations; ++key) {
      order.emplace(work.pushPriorities[key], key);
      priorities.emplace(key, work.pushPriorities[key]);
    }
    for (size_t i = 0; i < operations; ++i) {
      auto found = priorities.find(work.updateKeys[i]);
      order.erase({found->second, found->first});
      found->second = work.updatePriorities[i];
      order.emplace(found->second, found->first);
    }
    while (!order.empty()) {
      auto top = order.begin();
      benchmark::DoNotOptimize(top->second);
      priorities.erase(top->second);
      order.erase(top);
    }
  }
  state.SetItemsProcessed(state.iterations() * 3 * operations);
}
BENCHMARK(BM_SetAndMap)->Apply(workloadSizes);

} // namespace

BENCHMARK_MAIN();
