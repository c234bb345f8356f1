// The argument rules of tensor-descriptor creation: a missing handle or
// output pointer, missing extents, zero or negative extents and negative
// strides and data types past the last listed one are refused with fixed
// statuses; every listed data type, packed, dense, gapped and zero strides
// and zero modes are accepted. A descriptor must be written exactly when the
// creation succeeds.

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

  // One creation, described in failure messages by `what` and the data
  // type: the status must be `expected`, and a descriptor must exist exactly
  // when `expected` is success. Whatever was written is destroyed, so at
  // most one descriptor exists at a time.
  void expectCreate(const char* what, mireloStatus_t expected, uint32_t numModes,
                    const int64_t* lens, const int64_t* strides,
                    mireloDataType_t type = MIRELO_R_32F) {
    SCOPED_TRACE(testing::Message() << what << ", data type " << testing::PrintToString(type));
    mireloTensorDescriptor_t desc = nullptr;
    const mireloStatus_t status =
        mireloCreateTensorDescriptor(mHandle, &desc, numModes, lens, strides, type, 0);
    EXPECT_EQ(status, expected);
    if (expected == MIRELO_STATUS_SUCCESS) {
      EXPECT_NE(desc, nullptr) << "no descriptor written on success";
    } else {
      EXPECT_EQ(desc, nullptr) << "descriptor written despite the refusal";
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
  expectCreate("two modes without extents", MIRELO_STATUS_INVALID_VALUE, 2, nullptr, nullptr);
}

// Refused without strides and with valid ones alike.
TEST_F(TensorDescriptorTest, NonPositiveExtentReturnsInvalidValue) {
  const int64_t zeroExtent[] = {4, 0};
  const int64_t negativeExtent[] = {-4, 2};
  const int64_t strides[] = {1, 4};
  const struct {
    const char* what;
    const int64_t* lens;
    const int64_t* strides;
  } cases[] = {
      {"zero extent without strides", zeroExtent, nullptr},
      {"negative extent without strides", negativeExtent, nullptr},
      {"zero extent with strides", zeroExtent, strides},
      {"negative extent with strides", negativeExtent, strides},
  };
  for (const auto& c : cases)
    expectCreate(c.what, MIRELO_STATUS_INVALID_VALUE, 2, c.lens, c.strides);
}

TEST_F(TensorDescriptorTest, NegativeStrideReturnsNotSupported) {
  const int64_t lens[] = {4, 2};
  const int64_t strides[] = {1, -4};
  expectCreate("negative stride", MIRELO_STATUS_NOT_SUPPORTED, 2, lens, strides);
}

// Every data type the interface lists is described, the last one included;
// the first value past it names none.
TEST_F(TensorDescriptorTest, DataTypesUpToTheLastListedAreAccepted) {
  const int64_t lens[] = {4, 2};
  for (uint32_t type = MIRELO_R_32F; type <= MIRELO_C_64U; ++type)
    expectCreate("a listed data type", MIRELO_STATUS_SUCCESS, 2, lens, nullptr,
                 static_cast<mireloDataType_t>(type));
  expectCreate("the first value past the list", MIRELO_STATUS_INVALID_VALUE, 2, lens,
               nullptr, static_cast<mireloDataType_t>(MIRELO_C_64U + 1));
}

// Zero modes are accepted with and without an extents array.
TEST_F(TensorDescriptorTest, ValidDescriptorsAreCreated) {
  const int64_t lens[] = {4, 2};
  const int64_t strides[] = {1, 4};
  const int64_t gappedStrides[] = {2, 16};
  const int64_t zeroStrides[] = {1, 0};
  const struct {
    const char* what;
    uint32_t numModes;
    const int64_t* lens;
    const int64_t* strides;
  } cases[] = {
      {"packed, without strides", 2, lens, nullptr},
      {"dense strides", 2, lens, strides},
      {"gapped strides", 2, lens, gappedStrides},
      {"a zero stride", 2, lens, zeroStrides},
      {"zero modes without extents", 0, nullptr, nullptr},
      {"zero modes with extents", 0, lens, nullptr},
  };
  for (const auto& c : cases)
    expectCreate(c.what, MIRELO_STATUS_SUCCESS, c.numModes, c.lens, c.strides);
}

} // namespace
