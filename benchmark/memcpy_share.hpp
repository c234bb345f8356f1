// A kernel's speed as a share of memcpy's, measured beside the kernel.
//
// Bandwidth alone says little on a machine whose load changes from one run
// to the next; memcpy of the same bytes, timed right after the kernel in the
// same benchmark, gives the yardstick that the kernel is judged against.
#ifndef MIRELO_BENCHMARK_MEMCPY_SHARE_HPP
#define MIRELO_BENCHMARK_MEMCPY_SHARE_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace mirelo_bench {

using Clock = std::chrono::steady_clock;

// Mean wall time of one memcpy of `bytes` bytes between two buffers that
// are already mapped, over at least five copies and a tenth of a second.
inline double memcpySecondsPerCall(size_t bytes) {
  std::vector<char> source(bytes, 1), destination(bytes, 0);
  std::memcpy(destination.data(), source.data(), bytes); // Warm up.

  constexpr auto kMinimumTime = std::chrono::milliseconds(100);
  int64_t copies = 0;
  const Clock::time_point start = Clock::now();
  Clock::duration elapsed{};
  do {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    ++copies;
    elapsed = Clock::now() - start;
  } while (copies < 5 || elapsed < kMinimumTime);
  return std::chrono::duration<double>(elapsed).count() / static_cast<double>(copies);
}

// Sets the counter "memcpy_pct": the kernel's bandwidth in percent of
// memcpy's on `copyBytes` bytes, where `loopTime` is the wall time of the
// whole benchmark loop. The kernel's own bytes-per-second figure counts the
// same bytes as the copy, so the share is the ratio of the two times.
inline void reportShareOfMemcpy(benchmark::State &state, Clock::duration loopTime,
                                size_t copyBytes) {
  if (state.iterations() == 0)
    return;
  const double kernelSeconds = std::chrono::duration<double>(loopTime).count() /
                               static_cast<double>(state.iterations());
  const double copySeconds = memcpySecondsPerCall(copyBytes);
  state.counters["memcpy_pct"] = benchmark::Counter(100.0 * copySeconds / kernelSeconds);
}

} // namespace mirelo_bench

#endif // MIRELO_BENCHMARK_MEMCPY_SHARE_HPP
