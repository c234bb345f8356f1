// The library reads alpha and beta from host memory in the compute type
// wherever they lie, also at addresses aligned to one real component but
// not to the whole complex value. Each test runs a complex contraction,
// D = alpha * sum_k A B + beta * C, with both scalars at such addresses, and
// compares every element with a host computation in double-precision
// complex arithmetic.

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

// Every library object and device buffer of one run, released on every way
// out of it.
struct ContractionResources {
  ContractionResources() = default;
  ContractionResources(const ContractionResources&) = delete;
  ContractionResources& operator=(const ContractionResources&) = delete;

  ~ContractionResources() {
    for (void* buffer : {dA, dB, dC, dD, dWs})
      if (buffer != nullptr)
        nuvFree(buffer);
    if (plan != nullptr)
      mireloDestroyPlan(plan);
    if (pref != nullptr)
      mireloDestroyPlanPreference(pref);
    if (opDesc != nullptr)
      mireloDestroyOperationDescriptor(opDesc);
    for (mireloTensorDescriptor_t desc : {descA, descB, descD})
      if (desc != nullptr)
        mireloDestroyTensorDescriptor(desc);
    if (handle != nullptr)
      mireloDestroy(handle);
  }

  mireloHandle_t handle = nullptr;
  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descB = nullptr;
  mireloTensorDescriptor_t descD = nullptr;
  mireloOperationDescriptor_t opDesc = nullptr;
  mireloPlanPreference_t pref = nullptr;
  mireloPlan_t plan = nullptr;
  void* dA = nullptr;
  void* dB = nullptr;
  void* dC = nullptr;
  void* dD = nullptr;
  void* dWs = nullptr;
};

// D[m,n] = alpha * sum over k of A[m,k] B[n,k] + beta * C[m,n], column-major,
// with M = 32, N = 24, K = 16. Every input, product and sum is a multiple of
// 2^-9 small enough for single precision to hold exactly.
template <typename Real>
void runComplexBilinear(mireloDataType_t dataType, mireloComputeDescriptor_t computeType,
                        size_t scalarOffset, double tolerance) {
  using Complex = std::complex<Real>;
  using Ref = std::complex<double>;
  const int64_t M = 32;
  const int64_t N = 24;
  const int64_t K = 16;
  const int64_t lensA[2] = {M, K};
  const int64_t lensB[2] = {N, K};
  const int64_t lensD[2] = {M, N};
  const int64_t stridesA[2] = {1, M};
  const int64_t stridesB[2] = {1, N};
  const int64_t stridesD[2] = {1, M};
  const int32_t modeA[2] = {'m', 'k'};
  const int32_t modeB[2] = {'n', 'k'};
  const int32_t modeD[2] = {'m', 'n'};

  std::vector<Complex> hA(M * K), hB(K * N), hC(M * N), hD(M * N);
  auto value = [](int64_t i, int64_t modReal, int64_t offReal, double scaleReal,
                  int64_t modImag, int64_t offImag, double scaleImag) {
    return Complex(static_cast<Real>(i % modReal - offReal) * static_cast<Real>(scaleReal),
                   static_cast<Real>(i % modImag - offImag) * static_cast<Real>(scaleImag));
  };
  for (int64_t i = 0; i < static_cast<int64_t>(hA.size()); ++i)
    hA[i] = value(i, 7, 3, 0.25, 5, 2, 0.125);
  for (int64_t i = 0; i < static_cast<int64_t>(hB.size()); ++i)
    hB[i] = value(i, 3, 1, 0.5, 11, 5, 0.0625);
  for (int64_t i = 0; i < static_cast<int64_t>(hC.size()); ++i)
    hC[i] = value(i, 13, 6, 0.125, 9, 4, 0.25);

  // alpha and beta lie scalarOffset bytes past a 16-byte boundary.
  const Complex alpha(static_cast<Real>(1.5), static_cast<Real>(-0.75));
  const Complex beta(static_cast<Real>(-0.5), static_cast<Real>(1.25));
  alignas(16) unsigned char scalarBuf[64];
  std::memset(scalarBuf, 0, sizeof(scalarBuf));
  void* alphaPtr = scalarBuf + scalarOffset;
  void* betaPtr = scalarBuf + 32 + scalarOffset;
  std::memcpy(alphaPtr, &alpha, sizeof(alpha));
  std::memcpy(betaPtr, &beta, sizeof(beta));

  const size_t bytesA = hA.size() * sizeof(Complex);
  const size_t bytesB = hB.size() * sizeof(Complex);
  const size_t bytesD = hD.size() * sizeof(Complex);
  uint64_t wsSize = 0;

  ContractionResources r;
  ASSERT_EQ(mireloCreate(&r.handle), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(r.handle, &r.descA, 2, lensA, stridesA, dataType, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(r.handle, &r.descB, 2, lensB, stridesB, dataType, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(r.handle, &r.descD, 2, lensD, stridesD, dataType, 128),
            MIRELO_STATUS_SUCCESS);
  // C is described by D's descriptor and modes but has a buffer of its own.
  const mireloStatus_t status = mireloCreateContraction(
      r.handle, &r.opDesc, r.descA, modeA, MIRELO_OP_IDENTITY, r.descB, modeB, MIRELO_OP_IDENTITY,
      r.descD, modeD, MIRELO_OP_IDENTITY, r.descD, modeD, computeType);
  if (status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "This compute type is not supported on this device";
  }
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlanPreference(
                r.handle, &r.pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloEstimateWorkspaceSize(
                r.handle, r.opDesc, r.pref, MIRELO_WORKSPACE_DEFAULT, &wsSize),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlan(r.handle, &r.plan, r.opDesc, r.pref, wsSize),
            MIRELO_STATUS_SUCCESS);

  ASSERT_EQ(nuvMalloc(&r.dA, bytesA), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&r.dB, bytesB), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&r.dC, bytesD), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&r.dD, bytesD), nuvSuccess);
  if (wsSize != 0) {
    ASSERT_EQ(nuvMalloc(&r.dWs, wsSize), nuvSuccess);
  }
  ASSERT_EQ(nuvMemcpy(r.dA, hA.data(), bytesA, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(r.dB, hB.data(), bytesB, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(r.dC, hC.data(), bytesD, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemset(r.dD, 0, bytesD), nuvSuccess);

  ASSERT_EQ(mireloContract(r.handle, r.plan, alphaPtr, r.dA, r.dB, betaPtr, r.dC, r.dD, r.dWs,
                           wsSize, nullptr),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(hD.data(), r.dD, bytesD, nuvMemcpyDeviceToHost), nuvSuccess);

  for (int64_t n = 0; n < N; ++n) {
    for (int64_t m = 0; m < M; ++m) {
      Ref acc(0.0, 0.0);
      for (int64_t k = 0; k < K; ++k)
        acc += Ref(hA[m + M * k]) * Ref(hB[n + N * k]);
      const Ref expected = Ref(alpha) * acc + Ref(beta) * Ref(hC[m + M * n]);
      const Ref actual(hD[m + M * n]);
      EXPECT_LE(std::abs(actual - expected), tolerance * (1.0 + std::abs(expected)))
          << "D[" << m << "," << n << "] = " << actual << ", expected " << expected;
    }
  }
}

TEST(ScalarAlignmentTest, ComplexF64ContractionScalarsAt8Mod16) {
  runComplexBilinear<double>(MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, 8, 1e-12);
}

TEST(ScalarAlignmentTest, ComplexF32ContractionScalarsAt4Mod8) {
  runComplexBilinear<float>(MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, 4, 1e-4);
}

} // namespace
