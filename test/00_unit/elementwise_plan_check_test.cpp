// The ranks at which the library plans elementwise problems: permutations of
// rank 2 to 6, elementwise binary and trinary operations and reductions that
// keep every mode up to rank 6. Descriptors of any rank are created; the
// limit shows at plan creation, which then leaves the plan argument
// unwritten, and workspace estimation applies the same limit.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "api_test_helpers.hpp"
#include "mirelo.h"

namespace {

constexpr uint32_t alignment = 256;
// A plan handle the library never returns, so a test can tell whether a call
// wrote the plan argument.
const mireloPlan_t kUnsetPlan = reinterpret_cast<mireloPlan_t>(uintptr_t{1});

// Each problem uses one packed single-precision descriptor (every extent 2)
// and one label list for all of its operands, identity unary operators and
// addition as every binary or reduce operator.
class ElementwisePlanCheckTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(mireloCreatePlanPreference(
                  mHandle, &mPref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
  }

  void TearDown() override {
    if (mPlan && mPlan != kUnsetPlan)
      mireloDestroyPlan(mPlan);
    if (mOpDesc)
      mireloDestroyOperationDescriptor(mOpDesc);
    for (mireloTensorDescriptor_t tensor : mTensors)
      mireloDestroyTensorDescriptor(tensor);
    if (mPref)
      mireloDestroyPlanPreference(mPref);
    if (mHandle)
      mireloDestroy(mHandle);
  }

  void makeTensor(uint32_t rank, mireloTensorDescriptor_t *desc) {
    std::vector<int64_t> lengths(rank, 2);
    ASSERT_EQ(mireloCreateTensorDescriptor(
                  mHandle, desc, rank, lengths.data(), nullptr, MIRELO_R_32F, alignment),
              MIRELO_STATUS_SUCCESS);
    mTensors.push_back(*desc);
  }

  // 'a', 'b', ... one label per mode.
  static std::vector<int32_t> modes(uint32_t rank) {
    std::vector<int32_t> labels(rank);
    for (uint32_t i = 0; i < rank; ++i)
      labels[i] = static_cast<int32_t>('a' + i);
    return labels;
  }

  // The identity permutation.
  void createPermutation(uint32_t rank) {
    mireloTensorDescriptor_t desc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeTensor(rank, &desc));
    std::vector<int32_t> mode = modes(rank);
    ASSERT_EQ(mireloCreatePermutation(mHandle, &mOpDesc, desc, mode.data(), MIRELO_OP_IDENTITY,
                                      desc, mode.data(), MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }

  void createBinary(uint32_t rank) {
    mireloTensorDescriptor_t desc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeTensor(rank, &desc));
    std::vector<int32_t> mode = modes(rank);
    ASSERT_EQ(mireloCreateElementwiseBinary(mHandle, &mOpDesc, desc, mode.data(),
                                            MIRELO_OP_IDENTITY, desc, mode.data(),
                                            MIRELO_OP_IDENTITY, desc, mode.data(), MIRELO_OP_ADD,
                                            MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }

  void createTrinary(uint32_t rank) {
    mireloTensorDescriptor_t desc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeTensor(rank, &desc));
    std::vector<int32_t> mode = modes(rank);
    ASSERT_EQ(mireloCreateElementwiseTrinary(mHandle, &mOpDesc, desc, mode.data(),
                                             MIRELO_OP_IDENTITY, desc, mode.data(),
                                             MIRELO_OP_IDENTITY, desc, mode.data(),
                                             MIRELO_OP_IDENTITY, desc, mode.data(), MIRELO_OP_ADD,
                                             MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }

  // A and D carry the same labels, so no mode is reduced.
  void createSameRankReduction(uint32_t rank) {
    mireloTensorDescriptor_t desc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeTensor(rank, &desc));
    std::vector<int32_t> mode = modes(rank);
    ASSERT_EQ(mireloCreateReduction(mHandle, &mOpDesc, desc, mode.data(), MIRELO_OP_IDENTITY,
                                    desc, mode.data(), MIRELO_OP_IDENTITY, desc, mode.data(),
                                    MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }

  mireloStatus_t createPlan() { return mireloCreatePlan(mHandle, &mPlan, mOpDesc, mPref, 0); }

  mireloStatus_t estimateWorkspace(uint64_t &size) {
    return mireloEstimateWorkspaceSize(mHandle, mOpDesc, mPref, MIRELO_WORKSPACE_DEFAULT, &size);
  }

  // The library reads its backend settings while the objects live, so they
  // are pinned before the handle exists and kept until the test object goes.
  mirelo_test::ScopedEnvironmentVariable mBackend{"MIRELO_BACKEND", "zorb"};
  mirelo_test::ScopedEnvironmentVariable mBackendAb{"MIRELO_BACKEND_AB", nullptr};
  mireloHandle_t mHandle = nullptr;
  mireloPlanPreference_t mPref = nullptr;
  mireloOperationDescriptor_t mOpDesc = nullptr;
  mireloPlan_t mPlan = kUnsetPlan;
  std::vector<mireloTensorDescriptor_t> mTensors;
};

TEST_F(ElementwisePlanCheckTest, PermutationRank2IsSupported) {
  ASSERT_NO_FATAL_FAILURE(createPermutation(2));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_SUCCESS);
  EXPECT_NE(mPlan, kUnsetPlan);
  EXPECT_NE(mPlan, nullptr);
}

TEST_F(ElementwisePlanCheckTest, PermutationRank1ReturnsNotSupported) {
  ASSERT_NO_FATAL_FAILURE(createPermutation(1));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(mPlan, kUnsetPlan);
}

TEST_F(ElementwisePlanCheckTest, PermutationRank7ReturnsNotSupported) {
  ASSERT_NO_FATAL_FAILURE(createPermutation(7));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(mPlan, kUnsetPlan);
}

TEST_F(ElementwisePlanCheckTest, BinaryRank6IsSupported) {
  ASSERT_NO_FATAL_FAILURE(createBinary(6));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_SUCCESS);
  EXPECT_NE(mPlan, kUnsetPlan);
  EXPECT_NE(mPlan, nullptr);
}

TEST_F(ElementwisePlanCheckTest, BinaryRank7ReturnsNotSupported) {
  ASSERT_NO_FATAL_FAILURE(createBinary(7));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(mPlan, kUnsetPlan);
}

TEST_F(ElementwisePlanCheckTest, TrinaryRank2IsSupported) {
  ASSERT_NO_FATAL_FAILURE(createTrinary(2));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_SUCCESS);
  EXPECT_NE(mPlan, kUnsetPlan);
  EXPECT_NE(mPlan, nullptr);
}

TEST_F(ElementwisePlanCheckTest, TrinaryRank7ReturnsNotSupported) {
  ASSERT_NO_FATAL_FAILURE(createTrinary(7));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(mPlan, kUnsetPlan);
}

TEST_F(ElementwisePlanCheckTest, SameRankReductionRank2IsSupported) {
  ASSERT_NO_FATAL_FAILURE(createSameRankReduction(2));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_SUCCESS);
  EXPECT_NE(mPlan, kUnsetPlan);
  EXPECT_NE(mPlan, nullptr);
}

TEST_F(ElementwisePlanCheckTest, SameRankReductionRank7ReturnsNotSupported) {
  ASSERT_NO_FATAL_FAILURE(createSameRankReduction(7));
  EXPECT_EQ(createPlan(), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(mPlan, kUnsetPlan);
}

// The estimate refuses what plan creation refuses and needs no workspace for
// what it accepts. Two problems on one fixture: the first operation
// descriptor goes before its tensor descriptor, which stays until tear-down.
TEST_F(ElementwisePlanCheckTest, WorkspaceEstimateAgreesWithPlanCreation) {
  uint64_t size = 0;
  ASSERT_NO_FATAL_FAILURE(createPermutation(7));
  EXPECT_EQ(estimateWorkspace(size), MIRELO_STATUS_NOT_SUPPORTED);
  mireloDestroyOperationDescriptor(mOpDesc);
  mOpDesc = nullptr;
  ASSERT_NO_FATAL_FAILURE(createPermutation(2));
  EXPECT_EQ(estimateWorkspace(size), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(size, 0u);
}

} // namespace
