// The plan cache's recency queue against two standard baselines, on the
// same workload: a million pushes, then a million priority updates of
// queued keys, then a million pops.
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

constexpr size_t kOperations = 1000000;

// Priorities and update targets, drawn once so that every case sees the
// same sequence and the drawing is not timed.
struct Workload {
  std::vector<int> pushPriorities;
  std::vector<unsigned long> updateKeys;
  std::vector<int> updatePriorities;

  Workload() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyPriority(0, 1 << 30);
    std::uniform_int_distribution<unsigned long> anyKey(0, kOperations - 1);
    for (size_t i = 0; i < kOperations; ++i) {
      pushPriorities.push_back(anyPriority(random));
      updateKeys.push_back(anyKey(random));
      updatePriorities.push_back(anyPriority(random));
    }
  }
};

const Workload& workload() {
  static const Workload instance;
  return instance;
}

void BM_UpdatablePriorityQueue(benchmark::State& state) {
  const Workload& work = workload();
  for (auto _ : state) {
    mirelo::UpdatablePriorityQueue<unsigned long, int> queue;
    for (size_t key = 0; key < kOperations; ++key)
      queue.push(key, work.pushPriorities[key]);
    for (size_t i = 0; i < kOperations; ++i)
      benchmark::DoNotOptimize(queue.updateItem(work.updateKeys[i], work.updatePriorities[i]));
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.topKey());
      queue.pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * 3 * kOperations);
}
BENCHMARK(BM_UpdatablePriorityQueue)->Unit(benchmark::kMillisecond);

void BM_StdPriorityQueueWithoutUpdates(benchmark::State& state) {
  const Workload& work = workload();
  using Entry = std::pair<int, unsigned long>;
  for (auto _ : state) {
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (size_t key = 0; key < kOperations; ++key)
      queue.emplace(work.pushPriorities[key], key);
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.top());
      queue.pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_StdPriorityQueueWithoutUpdates)->Unit(benchmark::kMillisecond);

void BM_SetAndMap(benchmark::State& state) {
  const Workload& work = workload();
  for (auto _ : state) {
    std::set<std::pair<int, unsigned long>> order;
    std::unordered_map<unsigned long, int> priorities;
    for (size_t key = 0; key < kOperations; ++key) {
      order.emplace(work.pushPriorities[key], key);
      priorities.emplace(key, work.pushPriorities[key]);
    }
    for (size_t i = 0; i < kOperations; ++i) {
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
  state.SetItemsProcessed(state.iterations() * 3 * kOperations);
}
BENCHMARK(BM_SetAndMap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
