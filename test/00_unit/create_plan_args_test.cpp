// Argument checks of plan creation, workspace estimation and plan-preference
// creation: a null handle, out-pointer, operation descriptor or preference
// is refused with MIRELO_STATUS_NOT_INITIALIZED, and a refused or failed
// plan creation leaves the caller's plan variable as it was. Each call has
// exactly one bad argument, so no test depends on the order in which the
// library examines them.

#include <gtest/gtest.h>

#include <cstdint>

#include "api_test_helpers.hpp"
#include "mirelo.h"

namespace {

// A plan value that no library call can have returned. Aligned like any
// object the library allocates, so that a library which inspects the
// pointer before looking it up sees nothing unusual about it.
alignas(16) char sentinelStorage;
const mireloPlan_t kSentinelPlan = reinterpret_cast<mireloPlan_t>(&sentinelStorage);

// Every test runs with the backend pinned to "zorb" and without A/B
// comparison, whatever the process environment holds; both variables are
// restored when the test object goes. The library objects live in the
// fields, so that TearDown releases them however a test ends.
class CreatePlanArgsTest : public testing::Test {
protected:
  mirelo_test::ScopedEnvironmentVariable mBackend{"MIRELO_BACKEND", "zorb"};
  mirelo_test::ScopedEnvironmentVariable mBackendAb{"MIRELO_BACKEND_AB", nullptr};

  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }

  void TearDown() override {
    if (mPlan != nullptr && mPlan != kSentinelPlan)
      mireloDestroyPlan(mPlan);
    if (mPref != nullptr)
      mireloDestroyPlanPreference(mPref);
    if (mOpDesc != nullptr)
      mireloDestroyOperationDescriptor(mOpDesc);
    for (mireloTensorDescriptor_t desc : {mDescA, mDescB, mDescD})
      if (desc != nullptr)
        mireloDestroyTensorDescriptor(desc);
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // B[n,m] = A[m,n] over a 2 x 3 single-precision tensor.
  void createPermutation() {
    const int64_t lensA[2] = {2, 3};
    const int64_t lensB[2] = {3, 2};
    ASSERT_EQ(mireloCreateTensorDescriptor(
                  mHandle, &mDescA, 2, lensA, nullptr, MIRELO_R_32F, 128),
              MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(mireloCreateTensorDescriptor(
                  mHandle, &mDescB, 2, lensB, nullptr, MIRELO_R_32F, 128),
              MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(mireloCreatePermutation(mHandle, &mOpDesc, mDescA, mModesA, MIRELO_OP_IDENTITY,
                                      mDescB, mModesB, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }

  // D[m,n] = sum over k of A[m,k] B[n,k], m = 2, n = 3, k = 3, without C.
  // Returns the status of the first call that fails.
  mireloStatus_t createContraction() {
    const int64_t lensA[2] = {2, 3};
    const int64_t lensB[2] = {3, 3};
    const int64_t lensD[2] = {2, 3};
    const int32_t modesA[2] = {'m', 'k'};
    const int32_t modesB[2] = {'n', 'k'};
    const int32_t modesD[2] = {'m', 'n'};
    mireloStatus_t status =
        mireloCreateTensorDescriptor(mHandle, &mDescA, 2, lensA, nullptr, MIRELO_R_32F, 128);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    status = mireloCreateTensorDescriptor(mHandle, &mDescB, 2, lensB, nullptr, MIRELO_R_32F, 128);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    status = mireloCreateTensorDescriptor(mHandle, &mDescD, 2, lensD, nullptr, MIRELO_R_32F, 128);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    return mireloCreateContraction(mHandle, &mOpDesc, mDescA, modesA, MIRELO_OP_IDENTITY, mDescB,
                                   modesB, MIRELO_OP_IDENTITY, nullptr, nullptr,
                                   MIRELO_OP_IDENTITY, mDescD, modesD, MIRELO_COMPUTE_DESC_32F);
  }

  void createPreference(mireloAlgo_t algo = MIRELO_ALGO_DEFAULT) {
    ASSERT_EQ(mireloCreatePlanPreference(mHandle, &mPref, algo, MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
  }

  mireloHandle_t mHandle = nullptr;
  mireloTensorDescriptor_t mDescA = nullptr;
  mireloTensorDescriptor_t mDescB = nullptr;
  mireloTensorDescriptor_t mDescD = nullptr;
  mireloOperationDescriptor_t mOpDesc = nullptr;
  mireloPlanPreference_t mPref = nullptr;
  mireloPlan_t mPlan = nullptr;
  const int32_t mModesA[2] = {'m', 'n'};
  const int32_t mModesB[2] = {'n', 'm'};
};

TEST_F(CreatePlanArgsTest, NullHandleLeavesPlanUnchanged) {
  ASSERT_NO_FATAL_FAILURE(createPermutation());
  ASSERT_NO_FATAL_FAILURE(createPreference());
  mPlan = kSentinelPlan;
  EXPECT_EQ(mireloCreatePlan(nullptr, &mPlan, mOpDesc, mPref, 0), MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mPlan, kSentinelPlan);
}

TEST_F(CreatePlanArgsTest, NullPlanPointerIsRejected) {
  ASSERT_NO_FATAL_FAILURE(createPermutation());
  ASSERT_NO_FATAL_FAILURE(createPreference());
  EXPECT_EQ(mireloCreatePlan(mHandle, nullptr, mOpDesc, mPref, 0), MIRELO_STATUS_NOT_INITIALIZED);
}

TEST_F(CreatePlanArgsTest, NullDescriptorLeavesPlanUnchanged) {
  ASSERT_NO_FATAL_FAILURE(createPreference());
  mPlan = kSentinelPlan;
  EXPECT_EQ(mireloCreatePlan(mHandle, &mPlan, nullptr, mPref, 0), MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mPlan, kSentinelPlan);
}

TEST_F(CreatePlanArgsTest, NullPreferenceLeavesPlanUnchanged) {
  ASSERT_NO_FATAL_FAILURE(createPermutation());
  mPlan = kSentinelPlan;
  EXPECT_EQ(mireloCreatePlan(mHandle, &mPlan, mOpDesc, nullptr, 0), MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mPlan, kSentinelPlan);
}

// An algorithm value that names no algorithm makes kernel selection fail
// for an otherwise valid contraction; the failure must not touch the
// caller's plan variable, neither with a plan nor with null.
TEST_F(CreatePlanArgsTest, FailedSelectionLeavesPlanUnchanged) {
  const mireloStatus_t status = createContraction();
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "contraction not supported on this device";
  }
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(createPreference());
  const mireloAlgo_t unknownAlgo = static_cast<mireloAlgo_t>(0);
  ASSERT_EQ(mireloPlanPreferenceSetAttribute(
                mHandle, mPref, MIRELO_PLAN_PREFERENCE_ALGO, &unknownAlgo, sizeof(unknownAlgo)),
            MIRELO_STATUS_SUCCESS)
      << "the preference rejects an unknown algorithm; this test needs another way to force a "
         "kernel selection failure in mireloCreatePlan";
  const mireloCacheMode_t cacheMode = MIRELO_CACHE_MODE_NONE;
  ASSERT_EQ(mireloPlanPreferenceSetAttribute(
                mHandle, mPref, MIRELO_PLAN_PREFERENCE_CACHE_MODE, &cacheMode, sizeof(cacheMode)),
            MIRELO_STATUS_SUCCESS);
  mPlan = kSentinelPlan;
  EXPECT_NE(mireloCreatePlan(mHandle, &mPlan, mOpDesc, mPref, 0), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mPlan, kSentinelPlan);
}

TEST_F(CreatePlanArgsTest, EstimateWorkspaceSizeRejectsNullArguments) {
  ASSERT_NO_FATAL_FAILURE(createPermutation());
  ASSERT_NO_FATAL_FAILURE(createPreference());
  uint64_t workspaceSize = 1234;
  EXPECT_EQ(mireloEstimateWorkspaceSize(
                nullptr, mOpDesc, mPref, MIRELO_WORKSPACE_DEFAULT, &workspaceSize),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloEstimateWorkspaceSize(
                mHandle, nullptr, mPref, MIRELO_WORKSPACE_DEFAULT, &workspaceSize),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(workspaceSize, 1234u);
  EXPECT_EQ(mireloEstimateWorkspaceSize(
                mHandle, mOpDesc, mPref, MIRELO_WORKSPACE_DEFAULT, nullptr),
            MIRELO_STATUS_NOT_INITIALIZED);
}

TEST_F(CreatePlanArgsTest, CreatePlanPreferenceRejectsNullHandle) {
  EXPECT_EQ(mireloCreatePlanPreference(
                nullptr, &mPref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mPref, nullptr);
}

TEST_F(CreatePlanArgsTest, CreatePlanPreferenceRejectsNullPreference) {
  EXPECT_EQ(mireloCreatePlanPreference(
                mHandle, nullptr, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_NOT_INITIALIZED);
}

} // namespace
