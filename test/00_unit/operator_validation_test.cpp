// Which operators each operation creator accepts in which slot: operand
// slots take unary operators, combining and reduce slots binary ones; the
// value 4, which names no operator, is refused wherever it is tried; and the
// operator of an absent optional operand is ignored. Within a test the
// calls differ only in their operators, so each status tells whether the
// library accepted that set of operators.

#include <gtest/gtest.h>

#include <cstdint>

#include "mirelo.h"

namespace {

const int32_t mMode = 'm';
const int32_t nMode = 'n';
const int32_t kMode = 'k';
const int32_t pMode = 'p';
const uint32_t alignment = 256;
// Inside the numeric range of the operators, between MIRELO_OP_ADD (3) and
// MIRELO_OP_MUL (5), yet no operator.
const mireloOperator_t outOfRangeOp = static_cast<mireloOperator_t>(4);

// Owns one operation descriptor for the length of one creation: whatever
// the library wrote is destroyed, whatever the status.
struct OpDesc {
  OpDesc() = default;
  OpDesc(const OpDesc&) = delete;
  OpDesc& operator=(const OpDesc&) = delete;
  ~OpDesc() {
    if (desc != nullptr)
      mireloDestroyOperationDescriptor(desc);
  }

  mireloOperationDescriptor_t desc = nullptr;
};

// A handle and six packed single-precision tensors over m 2, n 3, k 4 and
// p 5: every operation kind fits them, so only the operators decide.
class OperatorValidationTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    // The descriptors must keep their own copies: these arrays end here.
    const int64_t mn[] = {2, 3};
    const int64_t m[] = {2};
    const int64_t mk[] = {2, 4};
    const int64_t kn[] = {4, 3};
    const int64_t np[] = {3, 5};
    const int64_t mp[] = {2, 5};
    struct Tensor {
      mireloTensorDescriptor_t* desc;
      uint32_t rank;
      const int64_t* lengths;
    };
    const Tensor tensors[] = {{&mMN, 2, mn}, {&mM, 1, m},   {&mMK, 2, mk},
                              {&mKN, 2, kn}, {&mNP, 2, np}, {&mMP, 2, mp}};
    for (const auto& [desc, rank, lengths] : tensors) {
      ASSERT_EQ(mireloCreateTensorDescriptor(
                    mHandle, desc, rank, lengths, nullptr, MIRELO_R_32F, alignment),
                MIRELO_STATUS_SUCCESS);
    }
  }

  void TearDown() override {
    for (mireloTensorDescriptor_t desc : {mMN, mM, mMK, mKN, mNP, mMP})
      if (desc != nullptr)
        mireloDestroyTensorDescriptor(desc);
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // B = opA(A) over the (m, n) tensor in both slots.
  mireloStatus_t createPermutation(mireloOperator_t opA) {
    OpDesc op;
    return mireloCreatePermutation(mHandle, &op.desc, mMN, mModesMN, opA, mMN, mModesMN,
                                   MIRELO_COMPUTE_DESC_32F);
  }

  // D = opAC(opA(A), opC(C)), all (m, n).
  mireloStatus_t createBinary(mireloOperator_t opA, mireloOperator_t opC,
                              mireloOperator_t opAC) {
    OpDesc op;
    return mireloCreateElementwiseBinary(mHandle, &op.desc, mMN, mModesMN, opA, mMN, mModesMN,
                                         opC, mMN, mModesMN, opAC, MIRELO_COMPUTE_DESC_32F);
  }

  // D = opABC(opAB(opA(A), opB(B)), opC(C)), all (m, n).
  mireloStatus_t createTrinary(mireloOperator_t opA, mireloOperator_t opB, mireloOperator_t opC,
                               mireloOperator_t opAB, mireloOperator_t opABC) {
    OpDesc op;
    return mireloCreateElementwiseTrinary(mHandle, &op.desc, mMN, mModesMN, opA, mMN, mModesMN,
                                          opB, mMN, mModesMN, opC, mMN, mModesMN, opAB, opABC,
                                          MIRELO_COMPUTE_DESC_32F);
  }

  // D(m) = opReduce over n of opA(A(m, n)), plus opC(C) with C the same as D.
  mireloStatus_t createReduction(mireloOperator_t opA, mireloOperator_t opC,
                                 mireloOperator_t opReduce) {
    OpDesc op;
    return mireloCreateReduction(mHandle, &op.desc, mMN, mModesMN, opA, mM, mModesM, opC, mM,
                                 mModesM, opReduce, MIRELO_COMPUTE_DESC_32F);
  }

  // D(m, n) from A(m, k) and B(k, n); C is D's tensor, or absent. opC is
  // passed either way.
  mireloStatus_t createContraction(mireloOperator_t opA, mireloOperator_t opB,
                                   mireloOperator_t opC, bool withC = true) {
    OpDesc op;
    return mireloCreateContraction(mHandle, &op.desc, mMK, mModesMK, opA, mKN, mModesKN, opB,
                                   withC ? mMN : nullptr, withC ? mModesMN : nullptr, opC, mMN,
                                   mModesMN, MIRELO_COMPUTE_DESC_32F);
  }

  // E(m, p) from A(m, k), B(k, n) and C(n, p); D is E's tensor, or absent.
  // opD is passed either way.
  mireloStatus_t createContractionTrinary(mireloOperator_t opA, mireloOperator_t opB,
                                          mireloOperator_t opC, mireloOperator_t opD,
                                          bool withD = true) {
    OpDesc op;
    return mireloCreateContractionTrinary(
        mHandle, &op.desc, mMK, mModesMK, opA, mKN, mModesKN, opB, mNP, mModesNP, opC,
        withD ? mMP : nullptr, withD ? mModesMP : nullptr, opD, mMP, mModesMP,
        MIRELO_COMPUTE_DESC_32F);
  }

  mireloHandle_t mHandle = nullptr;
  mireloTensorDescriptor_t mMN = nullptr;
  mireloTensorDescriptor_t mM = nullptr;
  mireloTensorDescriptor_t mMK = nullptr;
  mireloTensorDescriptor_t mKN = nullptr;
  mireloTensorDescriptor_t mNP = nullptr;
  mireloTensorDescriptor_t mMP = nullptr;
  const int32_t mModesMN[2] = {mMode, nMode};
  const int32_t mModesM[1] = {mMode};
  const int32_t mModesMK[2] = {mMode, kMode};
  const int32_t mModesKN[2] = {kMode, nMode};
  const int32_t mModesNP[2] = {nMode, pMode};
  const int32_t mModesMP[2] = {mMode, pMode};
};

TEST_F(OperatorValidationTest, Permutation) {
  EXPECT_EQ(createPermutation(MIRELO_OP_NEG), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createPermutation(MIRELO_OP_ADD), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createPermutation(outOfRangeOp), MIRELO_STATUS_INVALID_VALUE);
}

// The library judges an operator by its slot: the identity, accepted on an
// operand, is refused as the combining operator.
TEST_F(OperatorValidationTest, ElementwiseBinary) {
  const mireloOperator_t id = MIRELO_OP_IDENTITY;
  EXPECT_EQ(createBinary(id, MIRELO_OP_RELU, MIRELO_OP_MAX), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createBinary(MIRELO_OP_MUL, id, MIRELO_OP_ADD), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createBinary(id, outOfRangeOp, MIRELO_OP_ADD), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createBinary(id, id, MIRELO_OP_IDENTITY), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createBinary(id, id, MIRELO_OP_UNKNOWN), MIRELO_STATUS_INVALID_VALUE);
}

// One slot out of rule per refused row; the combining operators of the
// accepted row differ and neither is addition.
TEST_F(OperatorValidationTest, ElementwiseTrinary) {
  const mireloOperator_t id = MIRELO_OP_IDENTITY;
  const mireloOperator_t add = MIRELO_OP_ADD;
  EXPECT_EQ(createTrinary(id, id, id, MIRELO_OP_MUL, MIRELO_OP_MIN), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createTrinary(MIRELO_OP_ADD, id, id, add, add), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createTrinary(id, MIRELO_OP_MAX, id, add, add), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createTrinary(id, id, outOfRangeOp, add, add), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createTrinary(id, id, id, MIRELO_OP_RELU, add), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createTrinary(id, id, id, add, outOfRangeOp), MIRELO_STATUS_INVALID_VALUE);
}

TEST_F(OperatorValidationTest, Reduction) {
  const mireloOperator_t id = MIRELO_OP_IDENTITY;
  EXPECT_EQ(createReduction(MIRELO_OP_NEG, id, MIRELO_OP_MAX), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createReduction(MIRELO_OP_MIN, id, MIRELO_OP_ADD), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createReduction(id, MIRELO_OP_MUL, MIRELO_OP_ADD), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createReduction(id, id, MIRELO_OP_IDENTITY), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createReduction(id, id, outOfRangeOp), MIRELO_STATUS_INVALID_VALUE);
}

// The last two checks differ only in whether C is present: the operator of
// an absent C is ignored, even one that names no operator.
TEST_F(OperatorValidationTest, Contraction) {
  const mireloOperator_t id = MIRELO_OP_IDENTITY;
  const mireloStatus_t ok = createContraction(id, MIRELO_OP_RELU, id);
  if (ok == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "MIRELO_STATUS_ARCH_MISMATCH: no contraction support on this device";
  }
  EXPECT_EQ(ok, MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createContraction(MIRELO_OP_MAX, id, id), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContraction(id, MIRELO_OP_ADD, id), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContraction(id, id, outOfRangeOp), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContraction(id, id, outOfRangeOp, false), MIRELO_STATUS_SUCCESS);
}

// As for the contraction, with D the optional operand.
TEST_F(OperatorValidationTest, ContractionTrinary) {
  const mireloOperator_t id = MIRELO_OP_IDENTITY;
  const mireloStatus_t ok = createContractionTrinary(id, id, MIRELO_OP_RELU, id);
  if (ok == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "MIRELO_STATUS_ARCH_MISMATCH: no contraction support on this device";
  }
  EXPECT_EQ(ok, MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createContractionTrinary(MIRELO_OP_MUL, id, id, id), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContractionTrinary(id, outOfRangeOp, id, id), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContractionTrinary(id, id, MIRELO_OP_MIN, id), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContractionTrinary(id, id, id, outOfRangeOp), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(createContractionTrinary(id, id, id, outOfRangeOp, false), MIRELO_STATUS_SUCCESS);
}

} // namespace
