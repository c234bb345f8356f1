// The argument rules of tensor-descriptor creation: a missing handle or
// output pointer, missing extents, zero or negative extents and negative
// strides are refused with fixed statuses; packed, dense, gapped and zero
// strides and zero modes are accepted. A descriptor must be written exactly
// when the creation succeeds.

#include <gtest/gtest.h>

#include <cstdint>

#include "mirelo.h"

namespace {

class TensorDescriptorTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }

  void TearDown() override {
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // One single-precision creation: the status must be `expected`, and a
  // descriptor must exist exactly when `expected` is success. Whatever was
  // written is destroyed, so at most one descriptor exists at a time.
  void expectCreate(mireloStatus_t expected, uint32_t numModes, const int64_t* lens,
                    const int64_t* strides) {
    mireloTensorDescriptor_t desc = nullptr;
    EXPECT_EQ(mireloCreateTensorDescriptor(
                  mHandle, &desc, numModes, lens, strides, MIRELO_R_32F, 0),
              expected);
    if (expected == MIRELO_STATUS_SUCCESS) {
      EXPECT_NE(desc, nullptr);
    } else {
      EXPECT_EQ(desc, nullptr);
    }
    if (desc != nullptr)
      mireloDestroyTensorDescriptor(desc);
  }

  mireloHandle_t mHandle = nullptr;
};

TEST_F(TensorDescriptorTest, NullDescriptorReturnsNotInitialized) {
  const int64_t lens[] = {4, 2};
  EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, nullptr, 2, lens, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_NOT_INITIALIZED);
}

TEST_F(TensorDescriptorTest, NullHandleReturnsNotInitialized) {
  const int64_t lens[] = {4, 2};
  mireloTensorDescriptor_t desc = nullptr;
  EXPECT_EQ(mireloCreateTensorDescriptor(nullptr, &desc, 2, lens, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(desc, nullptr);
}

TEST_F(TensorDescriptorTest, NullLensWithModesReturnsInvalidValue) {
  expectCreate(MIRELO_STATUS_INVALID_VALUE, 2, nullptr, nullptr);
}

// Refused without strides and with valid ones alike.
TEST_F(TensorDescriptorTest, NonPositiveExtentReturnsInvalidValue) {
  const int64_t zeroExtent[] = {4, 0};
  const int64_t negativeExtent[] = {-4, 2};
  const int64_t strides[] = {1, 4};
  expectCreate(MIRELO_STATUS_INVALID_VALUE, 2, zeroExtent, nullptr);
  expectCreate(MIRELO_STATUS_INVALID_VALUE, 2, negativeExtent, nullptr);
  expectCreate(MIRELO_STATUS_INVALID_VALUE, 2, zeroExtent, strides);
  expectCreate(MIRELO_STATUS_INVALID_VALUE, 2, negativeExtent, strides);
}

TEST_F(TensorDescriptorTest, NegativeStrideReturnsNotSupported) {
  const int64_t lens[] = {4, 2};
  const int64_t strides[] = {1, -4};
  expectCreate(MIRELO_STATUS_NOT_SUPPORTED, 2, lens, strides);
}

// Zero modes are accepted with and without an extents array.
TEST_F(TensorDescriptorTest, ValidDescriptorsAreCreated) {
  const int64_t lens[] = {4, 2};
  const int64_t strides[] = {1, 4};
  const int64_t gappedStrides[] = {2, 16};
  const int64_t zeroStrides[] = {1, 0};
  expectCreate(MIRELO_STATUS_SUCCESS, 2, lens, nullptr);
  expectCreate(MIRELO_STATUS_SUCCESS, 2, lens, strides);
  expectCreate(MIRELO_STATUS_SUCCESS, 2, lens, gappedStrides);
  expectCreate(MIRELO_STATUS_SUCCESS, 2, lens, zeroStrides);
  expectCreate(MIRELO_STATUS_SUCCESS, 0, nullptr, nullptr);
  expectCreate(MIRELO_STATUS_SUCCESS, 0, lens, nullptr);
}

} // namespace
