// A kernel's speed as a share of memcpy's, measured beside the kernel.
//
// Bandwidth alone says little on a machine whose load changes from one run
// to the next; memcpy of the same bytes, timed right after the kernel in the
// same benchmark and on the same clock, gives the yardstick that the kernel
// is judged against.
#ifndef MIRELO_BENCHMARK_MEMCPY_SHARE_HPP
#define MIRELO_BENCHMARK_MEMCPY_SHARE_HPP

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace mirelo_bench {

// Which clock times the kernel and the copy. A kernel on the calling thread
// is timed by that thread's CPU time, which a busy machine's preemptions do
// not inflate; a kernel that runs worker threads needs the wall clock.
enum class TimeBase { ThreadCpu, Wall };

inline double secondsNow(TimeBase base) {
  timespec now{};
  clock_gettime(base == TimeBase::Wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Mean time of one memcpy of `bytes` bytes between two buffers that are
// already mapped, over at least five copies and a tenth of a second.
inline double memcpySecondsPerCall(size_t bytes, TimeBase base) {
  std::vector<char> source(bytes, 1), destination(bytes, 0);
  std::memcpy(destination.data(), source.data(), bytes); // Warm up.

  constexpr double kMinimumSeconds = 0.1;
  int64_t copies = 0;
  const double start = secondsNow(base);
  double elapsed = 0.0;
  do {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
    ++copies;
    elapsed = secondsNow(base) - start;
  } while (copies < 5 || elapsed < kMinimumSeconds);
  return elapsed / static_cast<double>(copies);
}

// Times the benchmark loop of one kernel on one clock and then reports the
// counter "memcpy_pct": the kernel's bandwidth in percent of memcpy's on
// `copyBytes` bytes, timed on the same clock. The kernel's bytes-per-second
// figure counts the same bytes as the copy, so the share is the ratio of
// the two times.
class ShareOfMemcpy {
public:
  ShareOfMemcpy(TimeBase base, size_t copyBytes)
      : mBase(base), mCopyBytes(copyBytes), mStart(secondsNow(base)) {}

  // Call right after the benchmark loop.
  void report(benchmark::State &state) const {
    const double loopSeconds = secondsNow(mBase) - mStart;
    if (state.iterations() == 0 || loopSeconds <= 0.0)
      return;
    const double kernelSeconds = loopSeconds / static_cast<double>(state.iterations());
    const double copySeconds = memcpySecondsPerCall(mCopyBytes, mBase);
    state.counters["memcpy_pct"] = benchmark::Counter(100.0 * copySeconds / kernelSeconds);
  }

private:
  TimeBase mBase;
  size_t mCopyBytes;
  double mStart;
};

} // namespace mirelo_bench

#endif // MIRELO_BENCHMARK_MEMCPY_SHARE_HPP
