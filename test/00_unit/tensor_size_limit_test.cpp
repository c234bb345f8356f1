// Where plan creation draws its size limits: a problem with a tensor that
// spans two gibibytes or more (gaps between strided elements included, and
// the intermediate product of a trinary contraction counted as a tensor) is
// refused with MIRELO_STATUS_NOT_SUPPORTED and gets no plan, and so are
// double-precision permutations and same-rank reductions of 8192 by 8192
// elements that reverse the mode order; the same problems just below these
// bounds get a plan. Descriptors of any size are created: the limit belongs
// to plan creation alone.
//
// Nothing is executed and no tensor is backed by memory, so problems of
// gibibytes cost a handful of library calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mirelo.h"

namespace {

const int64_t kTwoGiB = int64_t{1} << 31;

// Column-major packed strides, in elements: the first mode is contiguous.
std::vector<int64_t> packedStrides(const std::vector<int64_t>& lengths) {
  std::vector<int64_t> strides(lengths.size(), 1);
  for (size_t i = 1; i < lengths.size(); ++i)
    strides[i] = strides[i - 1] * lengths[i - 1];
  return strides;
}

// A handle per test, and member functions that create descriptors,
// preferences and plans and record each one for TearDown, which releases
// them all, also after an early end of the test.
class TensorSizeLimitTest : public testing::Test {
protected:
  static constexpr uint64_t kWorkspace = uint64_t{1} << 20;

  void SetUp() override {
    const mireloStatus_t status = mireloCreate(&mHandle);
    if (status == MIRELO_STATUS_ARCH_MISMATCH) {
      GTEST_SKIP() << "Device not supported by Mirelo";
    }
    ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  }

  void TearDown() override {
    for (mireloPlan_t plan : mPlans)
      mireloDestroyPlan(plan);
    for (mireloPlanPreference_t pref : mPrefs)
      mireloDestroyPlanPreference(pref);
    for (mireloOperationDescriptor_t op : mOps)
      mireloDestroyOperationDescriptor(op);
    for (mireloTensorDescriptor_t tensor : mTensors)
      mireloDestroyTensorDescriptor(tensor);
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // Empty strides stand for the packed ones.
  mireloStatus_t tensor(mireloTensorDescriptor_t* out, const std::vector<int64_t>& lengths,
                        mireloDataType_t type, const std::vector<int64_t>& strides = {}) {
    *out = nullptr;
    const std::vector<int64_t> packed = packedStrides(lengths);
    const mireloStatus_t status = mireloCreateTensorDescriptor(
        mHandle, out, static_cast<uint32_t>(lengths.size()), lengths.data(),
        strides.empty() ? packed.data() : strides.data(), type, 0);
    if (*out != nullptr)
      mTensors.push_back(*out);
    return status;
  }

  mireloOperationDescriptor_t keep(mireloOperationDescriptor_t op) {
    if (op != nullptr)
      mOps.push_back(op);
    return op;
  }

  // A preference for `algo` without the plan cache, then a plan within
  // kWorkspace; `planCreated` tells whether a plan came back.
  mireloStatus_t plan(mireloOperationDescriptor_t op, mireloAlgo_t algo = MIRELO_ALGO_DEFAULT,
                      bool* planCreated = nullptr) {
    mireloPlanPreference_t pref = nullptr;
    mireloStatus_t status = mireloCreatePlanPreference(mHandle, &pref, algo, MIRELO_JIT_MODE_NONE);
    if (pref != nullptr)
      mPrefs.push_back(pref);
    if (status != MIRELO_STATUS_SUCCESS) {
      ADD_FAILURE() << "mireloCreatePlanPreference failed";
      return status;
    }
    const mireloCacheMode_t cacheMode = MIRELO_CACHE_MODE_NONE;
    EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, pref, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
                                               &cacheMode, sizeof(cacheMode)),
              MIRELO_STATUS_SUCCESS);
    mireloPlan_t newPlan = nullptr;
    status = mireloCreatePlan(mHandle, &newPlan, op, pref, kWorkspace);
    if (newPlan != nullptr)
      mPlans.push_back(newPlan);
    if (planCreated != nullptr)
      *planCreated = newPlan != nullptr;
    return status;
  }

  static mireloComputeDescriptor_t computeFor(mireloDataType_t type) {
    return type == MIRELO_R_64F ? MIRELO_COMPUTE_DESC_64F : MIRELO_COMPUTE_DESC_32F;
  }

  // B(n, m) = A(m, n) when `transpose`, else B(m, n) = A(m, n); each mode
  // keeps its extent in both tensors, and B is packed.
  mireloStatus_t permutation(const std::vector<int64_t>& lengths, mireloDataType_t type,
                             bool transpose, const std::vector<int64_t>& stridesA = {},
                             bool* planCreated = nullptr) {
    const int32_t modesA[] = {'m', 'n'};
    const int32_t reversed[] = {'n', 'm'};
    const std::vector<int64_t> lengthsB =
        transpose ? std::vector<int64_t>{lengths[1], lengths[0]} : lengths;
    mireloTensorDescriptor_t descA = nullptr;
    mireloTensorDescriptor_t descB = nullptr;
    mireloStatus_t status = tensor(&descA, lengths, type, stridesA);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    status = tensor(&descB, lengthsB, type);
    if (status != MIRELO_STATUS_SUCCESS) {
      ADD_FAILURE() << "mireloCreateTensorDescriptor failed for B";
      return status;
    }
    mireloOperationDescriptor_t op = nullptr;
    status = mireloCreatePermutation(mHandle, &op, descA, modesA, MIRELO_OP_IDENTITY, descB,
                                     transpose ? reversed : modesA, computeFor(type));
    keep(op);
    if (status != MIRELO_STATUS_SUCCESS) {
      ADD_FAILURE() << "mireloCreatePermutation failed";
      return status;
    }
    return plan(op, MIRELO_ALGO_DEFAULT, planCreated);
  }

  // D = sum of A over the labels D lacks; C is D.
  mireloStatus_t reduction(const std::vector<int64_t>& lengthsA,
                           const std::vector<int32_t>& modesA,
                           const std::vector<int64_t>& lengthsD,
                           const std::vector<int32_t>& modesD, mireloDataType_t type) {
    mireloTensorDescriptor_t descA = nullptr;
    mireloTensorDescriptor_t descD = nullptr;
    mireloStatus_t status = tensor(&descA, lengthsA, type);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    status = tensor(&descD, lengthsD, type);
    if (status != MIRELO_STATUS_SUCCESS) {
      ADD_FAILURE() << "mireloCreateTensorDescriptor failed for D";
      return status;
    }
    mireloOperationDescriptor_t op = nullptr;
    status = mireloCreateReduction(mHandle, &op, descA, modesA.data(), MIRELO_OP_IDENTITY, descD,
                                   modesD.data(), MIRELO_OP_IDENTITY, descD, modesD.data(),
                                   MIRELO_OP_ADD, computeFor(type));
    keep(op);
    if (status != MIRELO_STATUS_SUCCESS) {
      ADD_FAILURE() << "mireloCreateReduction failed";
      return status;
    }
    return plan(op, MIRELO_ALGO_DEFAULT, nullptr);
  }

  mireloHandle_t mHandle = nullptr;
  std::vector<mireloTensorDescriptor_t> mTensors;
  std::vector<mireloOperationDescriptor_t> mOps;
  std::vector<mireloPlanPreference_t> mPrefs;
  std::vector<mireloPlan_t> mPlans;
};

// 32768 x 16384 floats span exactly 2^31 bytes; one column less is 131072
// bytes below.
TEST_F(TensorSizeLimitTest, PermutationAtLimitIsNotSupported) {
  bool planCreated = true;
  EXPECT_EQ(permutation({32768, 16384}, MIRELO_R_32F, true, {}, &planCreated),
            MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_FALSE(planCreated);
  EXPECT_EQ(permutation({32768, 16383}, MIRELO_R_32F, true), MIRELO_STATUS_SUCCESS);
}

// Four elements, 16 bytes of data, but the second stride makes A span
// 2^31 + 8 bytes.
TEST_F(TensorSizeLimitTest, PaddedStridesCountTowardTheLimit) {
  EXPECT_EQ(permutation({2, 2}, MIRELO_R_32F, true, {1, kTwoGiB / 4}),
            MIRELO_STATUS_NOT_SUPPORTED);
}

// A, C and D reach the limit together: 32768 x 32768 halves are 2^31 bytes.
TEST_F(TensorSizeLimitTest, ElementwiseBinaryAtLimitIsNotSupported) {
  const int32_t modes[] = {'m', 'n'};
  const std::vector<std::pair<std::vector<int64_t>, mireloStatus_t>> cases = {
      {{32768, 32768}, MIRELO_STATUS_NOT_SUPPORTED},
      {{32768, 32767}, MIRELO_STATUS_SUCCESS},
  };
  for (const auto& [lengths, expected] : cases) {
    SCOPED_TRACE(std::to_string(lengths[1]));
    mireloTensorDescriptor_t descA = nullptr;
    mireloTensorDescriptor_t descC = nullptr;
    mireloTensorDescriptor_t descD = nullptr;
    ASSERT_EQ(tensor(&descA, lengths, MIRELO_R_16F), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(tensor(&descC, lengths, MIRELO_R_16F), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(tensor(&descD, lengths, MIRELO_R_16F), MIRELO_STATUS_SUCCESS);
    mireloOperationDescriptor_t op = nullptr;
    ASSERT_EQ(mireloCreateElementwiseBinary(mHandle, &op, descA, modes, MIRELO_OP_IDENTITY,
                                            descC, modes, MIRELO_OP_IDENTITY, descD, modes,
                                            MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(plan(keep(op)), expected);
  }
}

// The input alone reaches the limit; the output spans 65536 bytes.
TEST_F(TensorSizeLimitTest, ReductionAtLimitIsNotSupported) {
  EXPECT_EQ(reduction({16384, 32768}, {'m', 'n'}, {16384}, {'m'}, MIRELO_R_32F),
            MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(reduction({16384, 32767}, {'m', 'n'}, {16384}, {'m'}, MIRELO_R_32F),
            MIRELO_STATUS_SUCCESS);
}

// 8192 x 8192 doubles are 2^29 bytes, a quarter of the general limit, yet
// refused when transposed; one column less, or the same size in order, is
// planned.
TEST_F(TensorSizeLimitTest, F64TransposedPermutationLimit) {
  const mireloStatus_t status = permutation({8192, 8192}, MIRELO_R_64F, true);
  if (status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "f64 tensors are not supported on this device";
  }
  EXPECT_EQ(status, MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(permutation({8192, 8191}, MIRELO_R_64F, true), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(permutation({8192, 8192}, MIRELO_R_64F, false), MIRELO_STATUS_SUCCESS);
}

// Nothing is reduced: D keeps both labels of A. Only the order of D's
// labels separates the refused first call from the accepted third.
TEST_F(TensorSizeLimitTest, F64SameRankReductionWithTransposedOutputLimit) {
  const mireloStatus_t status =
      reduction({8192, 8192}, {'m', 'n'}, {8192, 8192}, {'n', 'm'}, MIRELO_R_64F);
  if (status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "f64 tensors are not supported on this device";
  }
  EXPECT_EQ(status, MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(reduction({8192, 8191}, {'m', 'n'}, {8191, 8192}, {'n', 'm'}, MIRELO_R_64F),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(reduction({8192, 8192}, {'m', 'n'}, {8192, 8192}, {'m', 'n'}, MIRELO_R_64F),
            MIRELO_STATUS_SUCCESS);
}

// D[m,n] = sum over k of A[m,k] B[n,k]: A of 65536 x 8192 floats spans
// exactly 2^31 bytes, and 262144 bytes less at k = 8191.
TEST_F(TensorSizeLimitTest, ContractionAtLimitIsNotSupported) {
  const int32_t modesA[] = {'m', 'k'};
  const int32_t modesB[] = {'n', 'k'};
  const int32_t modesD[] = {'m', 'n'};
  for (int64_t k : {8192, 8191}) {
    SCOPED_TRACE(std::to_string(k));
    mireloTensorDescriptor_t descA = nullptr;
    mireloTensorDescriptor_t descB = nullptr;
    mireloTensorDescriptor_t descD = nullptr;
    ASSERT_EQ(tensor(&descA, {65536, k}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(tensor(&descB, {2, k}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(tensor(&descD, {65536, 2}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
    mireloOperationDescriptor_t op = nullptr;
    const mireloStatus_t status = mireloCreateContraction(
        mHandle, &op, descA, modesA, MIRELO_OP_IDENTITY, descB, modesB, MIRELO_OP_IDENTITY,
        nullptr, nullptr, MIRELO_OP_IDENTITY, descD, modesD, MIRELO_COMPUTE_DESC_32F);
    keep(op);
    if (status == MIRELO_STATUS_ARCH_MISMATCH) {
      GTEST_SKIP() << "Contractions are not supported on this device";
    }
    ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
    bool planCreated = false;
    const bool atLimit = k == 8192;
    EXPECT_EQ(plan(op, MIRELO_ALGO_ACTOR_CRITIC, &planCreated),
              atLimit ? MIRELO_STATUS_NOT_SUPPORTED : MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(planCreated, !atLimit);
  }
}

// E[m,j] = sum over k and n of A[m,k] B[k,n] C[n,j]: no tensor spans more
// than 262144 bytes, but the product of A and B, over (m, n), spans 2^31.
TEST_F(TensorSizeLimitTest, TrinaryContractionIntermediateAtLimitIsNotSupported) {
  const int32_t modesA[] = {'m', 'k'};
  const int32_t modesB[] = {'k', 'n'};
  const int32_t modesC[] = {'n', 'j'};
  const int32_t modesE[] = {'m', 'j'};
  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descB = nullptr;
  mireloTensorDescriptor_t descC = nullptr;
  mireloTensorDescriptor_t descE = nullptr;
  ASSERT_EQ(tensor(&descA, {32768, 2}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(tensor(&descB, {2, 16384}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(tensor(&descC, {16384, 2}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(tensor(&descE, {32768, 2}, MIRELO_R_32F), MIRELO_STATUS_SUCCESS);
  mireloOperationDescriptor_t op = nullptr;
  const mireloStatus_t status = mireloCreateContractionTrinary(
      mHandle, &op, descA, modesA, MIRELO_OP_IDENTITY, descB, modesB, MIRELO_OP_IDENTITY, descC,
      modesC, MIRELO_OP_IDENTITY, nullptr, nullptr, MIRELO_OP_IDENTITY, descE, modesE,
      MIRELO_COMPUTE_DESC_32F);
  keep(op);
  if (status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "Contractions are not supported on this device";
  }
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(plan(op, MIRELO_ALGO_ACTOR_CRITIC), MIRELO_STATUS_NOT_SUPPORTED);
}

} // namespace
