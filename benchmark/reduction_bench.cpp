// Throughput and memory of the host reduction reference over 2^24 floats,
// reducing the contiguous (inner) mode or the strided (outer) mode, beside a
// memcpy of the same bytes as the machine's yardstick. Each reduction also
// reports its share of memcpy's bandwidth, measured right beside it; a bare
// loop with the reference's order and threading gives the outer mode's
// ceiling.
//
// Bytes counted per call: every element of A read once and every element of
// D written once (beta is 0, so D is not read).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "data_types.hpp"
#include "memcpy_share.hpp"
#include "library/src/reduction/reduction_cpu_reference.hpp"

namespace {

// Heap bytes in use and their high-water mark, over all threads, so that
// the peak of one call (index sets, per-worker argument copies) can be
// reported.
std::atomic<int64_t> sHeapInUse{0};
std::atomic<int64_t> sHeapPeak{0};

constexpr size_t kHeader = alignof(std::max_align_t);

void *countedAllocate(size_t size) {
  void *block = std::malloc(size + kHeader);
  if (block == nullptr)
    throw std::bad_alloc();
  *static_cast<size_t *>(block) = size;
  const int64_t inUse = sHeapInUse += static_cast<int64_t>(size);
  int64_t peak = sHeapPeak.load();
  while (inUse > peak && !sHeapPeak.compare_exchange_weak(peak, inUse)) {
  }
  return static_cast<char *>(block) + kHeader;
}

void countedFree(void *p) {
  if (p == nullptr)
    return;
  void *block = static_cast<char *>(p) - kHeader;
  sHeapInUse -= static_cast<int64_t>(*static_cast<size_t *>(block));
  std::free(block);
}

constexpr size_t kSide = 4096; // A is kSide x kSide: 2^24 elements.

struct Problem {
  mireloTensorDescriptor descA{MIRELO_R_32F, {kSide, kSide}, {1, kSide}, 0};
  mireloTensorDescriptor descD{MIRELO_R_32F, {kSide}, {1}, 0};
  std::vector<int32_t> modeA{'i', 'o'}; // 'i' contiguous, 'o' strided.
  std::vector<int32_t> modeD;
  std::vector<float> a = std::vector<float>(kSide * kSide);
  std::vector<float> d = std::vector<float>(kSide);
  float alpha = 1.0f;
  float beta = 0.0f;

  explicit Problem(int32_t keptMode) : modeD{keptMode} {
    for (size_t i = 0; i < a.size(); ++i)
      a[i] = static_cast<float>(i % 1021) * 0.001f;
  }

  mireloStatus_t run() {
    return mireloReductionReference(
        &alpha, a.data(), &descA, modeA.data(), MIRELO_OP_IDENTITY, &beta,
        nullptr, &descD, modeD.data(), MIRELO_OP_IDENTITY, d.data(), &descD,
        modeD.data(), MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F, nullptr);
  }

  int64_t bytesPerCall() const {
    return static_cast<int64_t>((a.size() + d.size()) * sizeof(float));
  }
};

void reduce(benchmark::State &state, int32_t keptMode) {
  Problem problem(keptMode);
  if (problem.run() != MIRELO_STATUS_SUCCESS) { // Also builds the registry.
    state.SkipWithError("reduction refused");
    return;
  }

  const int64_t before = sHeapInUse.load();
  sHeapPeak = before;
  problem.run();
  const int64_t peakOfOneCall = sHeapPeak.load() - before;

  const mirelo_bench::ShareOfMemcpy share(mirelo_bench::TimeBase::Wall,
                                          static_cast<size_t>(problem.bytesPerCall()));
  for (auto _ : state) {
    problem.run();
    benchmark::DoNotOptimize(problem.d.data());
    benchmark::ClobberMemory();
  }
  share.report(state);
  state.SetBytesProcessed(state.iterations() * problem.bytesPerCall());
  state.counters["PeakHeapBytesPerCall"] =
      benchmark::Counter(static_cast<double>(peakOfOneCall),
                         benchmark::Counter::kDefaults,
                         benchmark::Counter::OneK::kIs1024);
}

// Reduces 'o': each output element sums a strided row of A.
void BM_ReduceOuterMode(benchmark::State &state) { reduce(state, 'i'); }
// Reduces 'i': each output element sums a contiguous column of A.
void BM_ReduceInnerMode(benchmark::State &state) { reduce(state, 'o'); }

// The ceiling that the reference's order and threading leave for the outer
// mode: the same split of the output into one contiguous slice per hardware
// thread, each output element summing its strided row of A in order, as a
// bare loop without operators, index sets or argument copies.
void BM_ReduceOuterModeSameOrderLoop(benchmark::State &state) {
  Problem problem('i');
  const float *a = problem.a.data();
  float *d = problem.d.data();
  const size_t workers = std::max(1u, std::thread::hardware_concurrency());
  const size_t perWorker = (kSide + workers - 1) / workers;
  auto reduceSlice = [a, d](size_t begin, size_t end) {
    for (size_t kept = begin; kept < end; ++kept) {
      float sum = 0.0f;
      for (size_t reduced = 0; reduced < kSide; ++reduced)
        sum += a[kept + reduced * kSide];
      d[kept] = sum;
    }
  };

  const mirelo_bench::ShareOfMemcpy share(mirelo_bench::TimeBase::Wall,
                                          static_cast<size_t>(problem.bytesPerCall()));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (size_t w = 0; w < workers; ++w)
      threads.emplace_back(reduceSlice, std::min(w * perWorker, kSide),
                           std::min((w + 1) * perWorker, kSide));
    for (std::thread &thread : threads)
      thread.join();
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  share.report(state);
  state.SetBytesProcessed(state.iterations() * problem.bytesPerCall());
}

void BM_MemcpySameBytes(benchmark::State &state) {
  const size_t bytes = (kSide * kSide + kSide) * sizeof(float);
  std::vector<char> source(bytes, 1), destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceInnerMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceOuterMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceOuterModeSameOrderLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

void *operator new(size_t size) { return countedAllocate(size); }
void *operator new[](size_t size) { return countedAllocate(size); }
void operator delete(void *p) noexcept { countedFree(p); }
void operator delete[](void *p) noexcept { countedFree(p); }
void operator delete(void *p, size_t) noexcept { countedFree(p); }
void operator delete[](void *p, size_t) noexcept { countedFree(p); }

BENCHMARK_MAIN();
