// A single-precision bilinear contraction D = alpha * A * B + beta * C over
// 32 x 32 tensors whose second mode has a leading stride far larger than the
// first mode's extent. Every element outside the addressed positions of A, B
// and C holds a NaN, and so does every element of D before execution, so a
// read of padding, of D's old contents or of C from D's buffer shows up as a
// NaN in the result, which never counts as a match.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

// Runs its callable once when the scope ends, whichever way it ends.
template <typename Fn> struct ScopeExit {
  Fn mFn;
  ~ScopeExit() { mFn(); }
};

std::string algoName(mireloAlgo_t algo) {
  return algo == MIRELO_ALGO_DEFAULT_PATIENT ? "DefaultPatient" : "Default";
}

} // namespace

class ContractionPaddedStridesTest : public testing::TestWithParam<mireloAlgo_t> {};

TEST_P(ContractionPaddedStridesTest, BilinearPaddedLeadingStrides) {
  const mireloAlgo_t algo = GetParam();

  const int64_t M = 32, N = 32, K = 32;
  const int64_t ldA = 65536, ldB = 49152, ldD = 40960;
  // Each buffer ends right after its last addressed element.
  const int64_t spanA = (K - 1) * ldA + M;
  const int64_t spanB = (K - 1) * ldB + N;
  const int64_t spanD = (N - 1) * ldD + M;
  const int64_t lensA[2] = {M, K}, stridesA[2] = {1, ldA};
  const int64_t lensB[2] = {N, K}, stridesB[2] = {1, ldB};
  const int64_t lensD[2] = {M, N}, stridesD[2] = {1, ldD};
  const int32_t modeA[2] = {'m', 'k'};
  const int32_t modeB[2] = {'n', 'k'};
  const int32_t modeD[2] = {'m', 'n'};

  // A quiet NaN, the 32-bit pattern 0x7FC00000.
  const float pad = std::bit_cast<float>(uint32_t{0x7FC00000});
  std::vector<float> hA(static_cast<size_t>(spanA), pad);
  std::vector<float> hB(static_cast<size_t>(spanB), pad);
  std::vector<float> hC(static_cast<size_t>(spanD), pad);
  std::vector<float> hD(static_cast<size_t>(spanD), pad);
  for (int64_t k = 0; k < K; ++k) {
    for (int64_t m = 0; m < M; ++m)
      hA[m + ldA * k] = static_cast<float>((m + 2 * k) % 7 - 3);
    for (int64_t n = 0; n < N; ++n)
      hB[n + ldB * k] = static_cast<float>((3 * n + k) % 5 - 2);
  }
  for (int64_t n = 0; n < N; ++n)
    for (int64_t m = 0; m < M; ++m)
      hC[m + ldD * n] = static_cast<float>((m + n) % 9 - 4);

  const float alpha = 1.5f;
  const float beta = -0.5f;

  mireloHandle_t handle = nullptr;
  mireloTensorDescriptor_t descA = nullptr, descB = nullptr, descD = nullptr;
  mireloOperationDescriptor_t opDesc = nullptr;
  mireloPlanPreference_t pref = nullptr;
  mireloPlan_t plan = nullptr;
  void *dA = nullptr, *dB = nullptr, *dC = nullptr, *dD = nullptr, *dWs = nullptr;
  uint64_t wsSize = 0;
  mireloStatus_t status;

  ScopeExit cleanup{[&] {
    nuvFree(dA);
    nuvFree(dB);
    nuvFree(dC);
    nuvFree(dD);
    nuvFree(dWs);
    if (plan)
      mireloDestroyPlan(plan);
    if (pref)
      mireloDestroyPlanPreference(pref);
    if (opDesc)
      mireloDestroyOperationDescriptor(opDesc);
    if (descA)
      mireloDestroyTensorDescriptor(descA);
    if (descB)
      mireloDestroyTensorDescriptor(descB);
    if (descD)
      mireloDestroyTensorDescriptor(descD);
    if (handle)
      mireloDestroy(handle);
  }};

  status = mireloCreate(&handle);
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH)
    GTEST_SKIP() << "device not supported";
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);

  ASSERT_EQ(mireloCreateTensorDescriptor(handle, &descA, 2, lensA, stridesA, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(handle, &descB, 2, lensB, stridesB, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(handle, &descD, 2, lensD, stridesD, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);

  // C is described by D's descriptor and modes but lives in its own buffer.
  status = mireloCreateContraction(handle, &opDesc, descA, modeA, MIRELO_OP_IDENTITY, descB,
                                   modeB, MIRELO_OP_IDENTITY, descD, modeD, MIRELO_OP_IDENTITY,
                                   descD, modeD, MIRELO_COMPUTE_DESC_32F);
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH)
    GTEST_SKIP() << "contraction not supported on this device";
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);

  ASSERT_EQ(mireloCreatePlanPreference(handle, &pref, algo, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  wsSize = 0;
  ASSERT_EQ(mireloEstimateWorkspaceSize(handle, opDesc, pref, MIRELO_WORKSPACE_DEFAULT, &wsSize),
            MIRELO_STATUS_SUCCESS);
  status = mireloCreatePlan(handle, &plan, opDesc, pref, wsSize);
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH)
    GTEST_SKIP() << "no contraction kernel for this problem on this device";
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);

  ASSERT_EQ(nuvMalloc(&dA, 4 * spanA), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&dB, 4 * spanB), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&dC, 4 * spanD), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&dD, 4 * spanD), nuvSuccess);
  if (wsSize > 0) {
    ASSERT_EQ(nuvMalloc(&dWs, wsSize), nuvSuccess);
  }

  // Whole buffers, padding included.
  ASSERT_EQ(nuvMemcpy(dA, hA.data(), 4 * spanA, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(dB, hB.data(), 4 * spanB, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(dC, hC.data(), 4 * spanD, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(dD, hD.data(), 4 * spanD, nuvMemcpyHostToDevice), nuvSuccess);

  ASSERT_EQ(mireloContract(handle, plan, &alpha, dA, dB, &beta, dC, dD, dWs, wsSize, nullptr),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(hD.data(), dD, 4 * spanD, nuvMemcpyDeviceToHost), nuvSuccess);

  // Only the addressed elements of D are compared. The comparison is written
  // so that a NaN result, which fails every comparison, is a mismatch.
  int32_t mismatches = 0;
  for (int64_t n = 0; n < N; ++n) {
    for (int64_t m = 0; m < M; ++m) {
      double acc = 0.0;
      for (int64_t k = 0; k < K; ++k)
        acc += static_cast<double>(hA[m + ldA * k]) * static_cast<double>(hB[n + ldB * k]);
      const double expected = static_cast<double>(alpha) * acc +
                              static_cast<double>(beta) * static_cast<double>(hC[m + ldD * n]);
      const double actual = hD[m + ldD * n];
      if (std::fabs(actual - expected) <= 1e-5 * (std::fabs(expected) + 1.0))
        continue;
      if (mismatches < 10)
        ADD_FAILURE() << "D[" << m << "," << n << "] = " << actual << ", expected " << expected;
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(ContractionPaddedStrides, ContractionPaddedStridesTest,
                         testing::Values(MIRELO_ALGO_DEFAULT, MIRELO_ALGO_DEFAULT_PATIENT),
                         [](const testing::TestParamInfo<mireloAlgo_t> &info) {
                           return algoName(info.param);
                         });
