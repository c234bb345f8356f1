// Throughput of the host permutation reference against a plain memcpy of the
// same bytes, on tensors far larger than the caches and on tensors that
// stay in cache. Bytes processed count every element once read and once
// written, for the permutation and the copy alike; each permutation also
// reports its share of memcpy's bandwidth on the same bytes, measured right
// beside it, and a bare loop in the reference's visiting order shows how
// much of the gap to memcpy that order alone accounts for.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "data_types.hpp"
#include "memcpy_share.hpp"
#include "mirelo_options.hpp"

#include "library/src/elementwise/elementwise_cpu_reference.hpp"

namespace {

constexpr size_t kElements = size_t(1) << 22;

// Extents with 2^22 elements for each rank from 2 to 6: far more than the
// caches hold, so a strided walk pays for memory traffic.
std::vector<size_t> extentsOfRank(int64_t rank) {
  switch (rank) {
  case 2:
    return {2048, 2048};
  case 3:
    return {128, 128, 256};
  case 4:
    return {64, 32, 64, 32};
  case 5:
    return {32, 16, 32, 16, 16};
  default:
    return {16, 16, 8, 16, 8, 16};
  }
}

// Extents with 2^15 elements (128 KiB per tensor) for each rank from 2 to
// 6: both tensors stay in the core's own cache, so the time is the walk's
// own work per element rather than memory traffic.
std::vector<size_t> inCacheExtentsOfRank(int64_t rank) {
  switch (rank) {
  case 2:
    return {256, 128};
  case 3:
    return {32, 32, 32};
  case 4:
    return {16, 8, 16, 16};
  case 5:
    return {8, 8, 8, 8, 8};
  default:
    return {8, 4, 8, 4, 4, 8};
  }
}

std::vector<float> inputData(size_t elements) {
  std::vector<float> data(elements);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<float>(i % 1021) * 0.25f;
  return data;
}

// The output's modes are the input's in reverse order: every element moves.
void permute(benchmark::State &state, const std::vector<size_t> &lengths) {
  mirelo::MireloOptions::instance()->setColMajorStrides(false);
  size_t elements = 1;
  for (size_t length : lengths)
    elements *= length;
  std::vector<int32_t> modeA(lengths.size());
  std::iota(modeA.begin(), modeA.end(), 'a');
  const std::vector<int32_t> modeB(modeA.rbegin(), modeA.rend());
  mireloTensorDescriptor descA{MIRELO_R_32F, lengths, {}, 0};
  mireloTensorDescriptor descB{MIRELO_R_32F, {lengths.rbegin(), lengths.rend()}, {}, 0};

  const std::vector<float> a = inputData(elements);
  std::vector<float> b(elements);
  const float alpha = 1.5f;
  const mirelo_bench::ShareOfMemcpy share(mirelo_bench::TimeBase::ThreadCpu,
                                          elements * sizeof(float));
  for (auto _ : state) {
    const mireloStatus_t status = mireloElementwisePermuteReference(
        &alpha, a.data(), &descA, modeA.data(), MIRELO_OP_IDENTITY, b.data(), &descB,
        modeB.data(), MIRELO_R_32F, nullptr);
    if (status != MIRELO_STATUS_SUCCESS) {
      state.SkipWithError("the permutation reference failed");
      break;
    }
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  share.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * elements *
                          sizeof(float));
}

void BM_PermuteReference(benchmark::State &state) {
  permute(state, extentsOfRank(state.range(0)));
}
BENCHMARK(BM_PermuteReference)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

void BM_PermuteReferenceInCache(benchmark::State &state) {
  permute(state, inCacheExtentsOfRank(state.range(0)));
}
BENCHMARK(BM_PermuteReferenceInCache)->DenseRange(2, 6)->Unit(benchmark::kMicrosecond);

// The ceiling that the reference's visiting order leaves: the same
// reversal as a bare loop nest over the output's index space in row-major
// order, reading the input at its strides and scaling by alpha, with no
// operator dispatch and no odometer. No kernel that keeps this order can
// beat it by much, so the reference's share of memcpy is read against this
// loop's share rather than against 100.
template <size_t Rank> struct SameOrderLoop {
  // `lengths` and `inStrides` are in the output's dimension order.
  static float *run(const float *in, float *out, const size_t *lengths, const size_t *inStrides,
                    float alpha) {
    for (size_t k = 0; k < lengths[0]; ++k)
      out = SameOrderLoop<Rank - 1>::run(in + k * inStrides[0], out, lengths + 1, inStrides + 1,
                                         alpha);
    return out;
  }
};
template <> struct SameOrderLoop<1> {
  static float *run(const float *in, float *out, const size_t *lengths, const size_t *inStrides,
                    float alpha) {
    const size_t length = lengths[0], stride = inStrides[0];
    for (size_t k = 0; k < length; ++k)
      out[k] = alpha * in[k * stride];
    return out + length;
  }
};

template <size_t Rank> void sameOrderLoop(benchmark::State &state) {
  const std::vector<size_t> inLengths = extentsOfRank(Rank);
  // The input is packed row-major; the output takes its modes in reverse.
  std::array<size_t, Rank> inStrideOf{};
  size_t elements = 1;
  for (size_t d = Rank; d-- > 0;) {
    inStrideOf[d] = elements;
    elements *= inLengths[d];
  }
  std::array<size_t, Rank> lengths{}, inStrides{};
  for (size_t d = 0; d < Rank; ++d) {
    lengths[d] = inLengths[Rank - 1 - d];
    inStrides[d] = inStrideOf[Rank - 1 - d];
  }

  const std::vector<float> a = inputData(elements);
  std::vector<float> b(elements);
  const float alpha = 1.5f;
  const mirelo_bench::ShareOfMemcpy share(mirelo_bench::TimeBase::ThreadCpu,
                                          elements * sizeof(float));
  for (auto _ : state) {
    SameOrderLoop<Rank>::run(a.data(), b.data(), lengths.data(), inStrides.data(), alpha);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  share.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * elements *
                          sizeof(float));
}
BENCHMARK(sameOrderLoop<2>)->Name("BM_PermuteSameOrderLoop/2")->Unit(benchmark::kMillisecond);
BENCHMARK(sameOrderLoop<3>)->Name("BM_PermuteSameOrderLoop/3")->Unit(benchmark::kMillisecond);
BENCHMARK(sameOrderLoop<4>)->Name("BM_PermuteSameOrderLoop/4")->Unit(benchmark::kMillisecond);
BENCHMARK(sameOrderLoop<5>)->Name("BM_PermuteSameOrderLoop/5")->Unit(benchmark::kMillisecond);
BENCHMARK(sameOrderLoop<6>)->Name("BM_PermuteSameOrderLoop/6")->Unit(benchmark::kMillisecond);

// The baseline: the fastest way to move the same bytes.
void BM_MemcpyBaseline(benchmark::State &state) {
  const std::vector<float> a = inputData(kElements);
  std::vector<float> b(kElements);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kElements * sizeof(float));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kElements *
                          sizeof(float));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
