// The emulator's choices for operation-descriptor attributes that the
// attribute program does not reach: the scalar type cannot be written, the
// padding follows the rank of the tensor each kind writes (E of a trinary
// contraction), and an output without modes has padding of 0 bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mirelo.h"

namespace {

class EmulatorAttributeTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }

  void TearDown() override {
    mireloDestroyOperationDescriptor(mOp);
    for (mireloTensorDescriptor_t desc : mTensors)
      mireloDestroyTensorDescriptor(desc);
    mireloDestroy(mHandle);
  }

  mireloTensorDescriptor_t tensor(std::vector<int64_t> extents, mireloDataType_t type) {
    mireloTensorDescriptor_t desc = nullptr;
    EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, &desc,
                                           static_cast<uint32_t>(extents.size()),
                                           extents.data(), nullptr, type, 0),
              MIRELO_STATUS_SUCCESS);
    mTensors.push_back(desc);
    return desc;
  }

  mireloHandle_t mHandle = nullptr;
  std::vector<mireloTensorDescriptor_t> mTensors;
  mireloOperationDescriptor_t mOp = nullptr;
};

// A double-precision reduction: the scalar type reads MIRELO_R_64F before
// and after a refused write of another type.
TEST_F(EmulatorAttributeTest, ScalarTypeIsReadOnly) {
  const int32_t ab[] = {'a', 'b'}, a[] = {'a'};
  mireloTensorDescriptor_t in = tensor({2, 3}, MIRELO_R_64F);
  mireloTensorDescriptor_t out = tensor({2}, MIRELO_R_64F);
  ASSERT_EQ(mireloCreateReduction(mHandle, &mOp, in, ab, MIRELO_OP_IDENTITY, out, a,
                                  MIRELO_OP_IDENTITY, out, a, MIRELO_OP_ADD,
                                  MIRELO_COMPUTE_DESC_64F),
            MIRELO_STATUS_SUCCESS);
  const mireloDataType_t half = MIRELO_R_16F;
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE, &half, sizeof(half)),
            MIRELO_STATUS_INVALID_VALUE);
  mireloDataType_t got = MIRELO_R_32F;
  EXPECT_EQ(mireloOperationDescriptorGetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE, &got, sizeof(got)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(got, MIRELO_R_64F);
}

// E(m, n, j) from A(m, k), B(k, n) and C(n, j): three output modes, while
// every input has two. The right padding takes exactly 12 bytes.
TEST_F(EmulatorAttributeTest, TrinaryContractionPaddingFollowsE) {
  const int32_t mk[] = {'m', 'k'}, kn[] = {'k', 'n'}, nj[] = {'n', 'j'}, mnj[] = {'m', 'n', 'j'};
  ASSERT_EQ(mireloCreateContractionTrinary(
                mHandle, &mOp, tensor({2, 3}, MIRELO_R_32F), mk, MIRELO_OP_IDENTITY,
                tensor({3, 4}, MIRELO_R_32F), kn, MIRELO_OP_IDENTITY, tensor({4, 5}, MIRELO_R_32F),
                nj, MIRELO_OP_IDENTITY, nullptr, nullptr, MIRELO_OP_IDENTITY,
                tensor({2, 4, 5}, MIRELO_R_32F), mnj, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  const uint32_t padding[] = {3, 0, 7};
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT, padding, 8),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT, padding, sizeof(padding)),
            MIRELO_STATUS_SUCCESS);
  std::vector<uint32_t> got(3, 99);
  EXPECT_EQ(mireloOperationDescriptorGetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT, got.data(), 12),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(got, (std::vector<uint32_t>{3, 0, 7}));
}

// A reduction of everything into a tensor without modes: its padding lists
// are empty, so 0 bytes is their size and 4 bytes is refused; a null buffer
// is refused even then.
TEST_F(EmulatorAttributeTest, OutputWithoutModesHasEmptyPadding) {
  const int32_t ab[] = {'a', 'b'};
  mireloTensorDescriptor_t in = tensor({2, 3}, MIRELO_R_32F);
  mireloTensorDescriptor_t scalar = tensor({}, MIRELO_R_32F);
  ASSERT_EQ(mireloCreateReduction(mHandle, &mOp, in, ab, MIRELO_OP_IDENTITY, scalar, nullptr,
                                  MIRELO_OP_IDENTITY, scalar, nullptr, MIRELO_OP_ADD,
                                  MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  uint32_t word = 5;
  EXPECT_EQ(mireloOperationDescriptorGetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, &word, 0),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(word, 5u);
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, &word, sizeof(word)),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(
                mHandle, mOp, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, nullptr, 0),
            MIRELO_STATUS_INVALID_VALUE);
}

} // namespace
