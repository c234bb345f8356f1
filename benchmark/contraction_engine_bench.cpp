// Throughput of the emulated library's contraction engine, through the
// public interface, beside a plain triple loop of the same flops. Both
// report flop/s (two flops per multiply-add).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

// Any failed set-up or library call ends the whole process with status 1, so a broken step never
// yields a throughput figure.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::exit(1);
  }
}

// One contraction D = A * B planned once, with its device buffers.
class Contraction {
public:
  // Each tensor: its labels and extents; D's labels are the free modes.
  Contraction(const std::vector<int32_t>& la, const std::vector<int64_t>& ea,
              const std::vector<int32_t>& lb, const std::vector<int64_t>& eb,
              const std::vector<int32_t>& ld, const std::vector<int64_t>& ed) {
    // The handle comes first because every descriptor, operation, plan and contract call below
    // goes through it.
    check(mireloCreate(&mHandle) == MIRELO_STATUS_SUCCESS, "handle");
    // describe passes null strides, so each tensor is packed column-major with the first mode
    // fastest, and each label lines up with the extent at the same position.
    mireloTensorDescriptor_t a = describe(ea), b = describe(eb), d = describe(ed);
    check(mireloCreateContraction(mHandle, &mOp, a, la.data(), MIRELO_OP_IDENTITY, b, lb.data(),
                                  MIRELO_OP_IDENTITY, nullptr, nullptr, MIRELO_OP_IDENTITY, d,
                                  ld.data(), MIRELO_COMPUTE_DESC_32F) == MIRELO_STATUS_SUCCESS,
          "contraction");
    // These descriptors are not used again once the operation descriptor mOp has been built from
    // them.
    for (mireloTensorDescriptor_t t : {a, b, d})
      mireloDestroyTensorDescriptor(t);
    mireloPlanPreference_t pref = nullptr;
    check(mireloCreatePlanPreference(mHandle, &pref, MIRELO_ALGO_DEFAULT,
                                     MIRELO_JIT_MODE_NONE) == MIRELO_STATUS_SUCCESS,
          "preference");
    // A workspace limit of 0 matches run(), which passes a null workspace of size 0.
    check(mireloCreatePlan(mHandle, &mPlan, mOp, pref, 0) == MIRELO_STATUS_SUCCESS, "plan");
    mireloDestroyPlanPreference(pref);
    // Buffers are filled after planning; under the emulated runtime this device memory is host
    // memory.
    mA = upload(ea);
    mB = upload(eb);
    mD = upload(ed);
  }
  // The handle is destroyed last, after the plan and operation that were created through it.
  ~Contraction() {
    nuvFree(mA);
    nuvFree(mB);
    nuvFree(mD);
    mireloDestroyPlan(mPlan);
    mireloDestroyOperationDescriptor(mOp);
    mireloDestroy(mHandle);
  }

  // With alpha 1 and no beta or C, D is exactly A*B. Synchronising makes each timed call cover a
  // whole contraction.
  void run() {
    const float alpha = 1.0f;
    check(mireloContract(mHandle, mPlan, &alpha, mA, mB, nullptr, nullptr, mD, nullptr, 0,
                         nullptr) == MIRELO_STATUS_SUCCESS,
          "contract");
    nuvDeviceSynchronize();
  }

private:
  // The element count is the product of the extents. An empty list gives 1, and {256, 256} gives
  // 65536.
  static int64_t count(const std::vector<int64_t>& extents) {
    int64_t n = 1;
    for (int64_t e : extents)
      n *= e;
    return n;
  }
  mireloTensorDescriptor_t describe(const std::vector<int64_t>& extents) {
    mireloTensorDescriptor_t t = nullptr;
    check(mireloCreateTensorDescriptor(mHandle, &t, static_cast<uint32_t>(extents.size()),
                                       extents.data(), nullptr, MIRELO_R_32F,
                                       0) == MIRELO_STATUS_SUCCESS,
          "tensor descriptor");
    return t;
  }
  // Element i gets (i % 17 - 8) * 0.125, which lies in [-1, 1]. For example, i=0 gives -1.0, i=8
  // gives 0 and i=16 gives 1.0.
  static void* upload(const std::vector<int64_t>& extents) {
    std::vector<float> host(static_cast<size_t>(count(extents)));
    for (size_t i = 0; i < host.size(); ++i)
      host[i] = static_cast<float>(static_cast<int>(i % 17) - 8) * 0.125f;
    void* p = nullptr;
    check(nuvMalloc(&p, host.size() * sizeof(float)) == nuvSuccess, "allocation");
    nuvMemcpy(p, host.data(), host.size() * sizeof(float), nuvMemcpyHostToDevice);
    return p;
  }

  mireloHandle_t mHandle = nullptr;
  mireloOperationDescriptor_t mOp = nullptr;
  mireloPlan_t mPlan = nullptr;
  void* mA = nullptr;
  void* mB = nullptr;
  void* mD = nullptr;
};

// kIsRate divides by the elapsed time. For example, 2*256^3 = 33,554,432 flops per run over 100
// runs in 1 s reports about 3.36e9 flop/s.
void reportFlops(benchmark::State& state, double flopsPerRun) {
  state.counters["flop/s"] = benchmark::Counter(flopsPerRun * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

constexpr int64_t kN = 256;

// D[m,n] = sum_k A[m,k] B[k,n], all 256.
void BM_EngineMatrix(benchmark::State& state) {
  // Labels are character codes. 'k' is in both A and B but not in D, so it is summed over.
  Contraction c({'m', 'k'}, {kN, kN}, {'k', 'n'}, {kN, kN}, {'m', 'n'}, {kN, kN});
  for (auto _ : state)
    c.run();
  reportFlops(state, 2.0 * kN * kN * kN);
}
BENCHMARK(BM_EngineMatrix)->Unit(benchmark::kMillisecond);

// The same flops as a plain column-major triple loop.
void BM_TripleLoopMatrix(benchmark::State& state) {
  // This uses the same packed column-major layout and fill pattern as upload: element (m,k) sits
  // at m + kN*k.
  std::vector<float> a(kN * kN), b(kN * kN), d(kN * kN);
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = b[i] = static_cast<float>(static_cast<int>(i % 17) - 8) * 0.125f;
  for (auto _ : state) {
    for (int64_t n = 0; n < kN; ++n)
      for (int64_t m = 0; m < kN; ++m) {
        float sum = 0;
        for (int64_t k = 0; k < kN; ++k)
          sum += a[m + kN * k] * b[k + kN * n];
        d[m + kN * n] = sum;
      }
    // Marking d as used keeps the compiler from dropping the loop nest.
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  reportFlops(state, 2.0 * kN * kN * kN);
}
BENCHMARK(BM_TripleLoopMatrix)->Unit(benchmark::kMillisecond);

// A rank-4 tensor contraction: D[a,b,c,d] = sum_{e,f} A[a,e,b,f] B[f,c,e,d].
void BM_EngineRank4(benchmark::State& state) {
  // 'e' and 'f' are missing from D, so each of the 24^4 = 331,776 outputs sums 16*16 products:
  // 2*331,776*256 = 169,869,312 flops.
  Contraction c({'a', 'e', 'b', 'f'}, {24, 16, 24, 16}, {'f', 'c', 'e', 'd'}, {16, 24, 16, 24},
                {'a', 'b', 'c', 'd'}, {24, 24, 24, 24});
  for (auto _ : state)
    c.run();
  reportFlops(state, 2.0 * 24 * 24 * 24 * 24 * 16 * 16);
}
BENCHMARK(BM_EngineRank4)->Unit(benchmark::kMillisecond);

} // namespace

// This supplies main, which parses the benchmark flags and runs every registered case.
BENCHMARK_MAIN();
