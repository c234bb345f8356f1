// How the reduction reference treats the output's mode labels.
//
// A label of the output that A also has keeps that mode in the output, and
// every other mode of A is reduced. A label that A lacks names no mode to
// keep: the call is refused before anything is written.
//
// The fixed problem:
//
//   A     4 x 3 ones, modes 'm' (4) and 'k' (3), packed strides.
//   C, D  four elements under the one label being tested; C is zeros, and
//         D starts as -1 so that an untouched D can be told apart.
//   alpha 1 and beta 0, identity operators, reduction by addition, single
//         precision throughout.
//
// With the label 'm' every element of D is 1 + 1 + 1; with 'x' the call
// answers MIRELO_STATUS_INVALID_VALUE and D keeps its -1s.
//
// The reduction runs on the host, inside the reference entry point; the
// library is needed only for the handle and the tensor descriptors whose
// records the reference reads. The shared main requires a device before any
// test runs, because creating the handle binds it to the current device.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "library/src/reduction/reduction_cpu_reference.hpp"
#include "mirelo.h"

namespace {

// Reduces a 4 x 3 tensor A of ones, labelled 'm' and 'k', into a tensor of
// four elements labelled outputMode, with alpha 1 and beta 0. One descriptor
// and one label list serve as C's and as D's: the reduction writes D through
// C's layout.
//
// d is replaced by four times -1 before anything else, so a refused or
// failed call leaves that content. Answers the first failing set-up status,
// else the status of the reduction; every library object made here is
// destroyed before returning.
mireloStatus_t reduceWithOutputMode(int32_t outputMode, std::vector<float> &d) {
  std::vector<int> modeA{'m', 'k'};
  std::vector<int64_t> extentA{4, 3};
  std::vector<int> modeC{outputMode};
  std::vector<int64_t> extentC{4};
  std::vector<float> a(12, 1.0f);
  std::vector<float> c(4, 0.0f);
  d.assign(4, -1.0f);
  float alpha = 1.0f;
  float beta = 0.0f;

  mireloHandle_t handle = nullptr;
  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descC = nullptr;

  mireloStatus_t status = mireloCreate(&handle);
  // Null strides: the library stores one packed stride per mode, which the
  // reference reorders together with the lengths.
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreateTensorDescriptor(handle, &descA,
                                          static_cast<uint32_t>(extentA.size()),
                                          extentA.data(), /*strides=*/nullptr,
                                          MIRELO_R_32F,
                                          /*alignmentRequirement=*/0);
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloCreateTensorDescriptor(handle, &descC,
                                          static_cast<uint32_t>(extentC.size()),
                                          extentC.data(), /*strides=*/nullptr,
                                          MIRELO_R_32F,
                                          /*alignmentRequirement=*/0);
  EXPECT_EQ(status, MIRELO_STATUS_SUCCESS) << "setup failed";

  // The scalars are single-precision values, as the compute type says.
  if (status == MIRELO_STATUS_SUCCESS)
    status = mireloReductionReference(&alpha,
                                      a.data(),
                                      descA,
                                      modeA.data(),
                                      MIRELO_OP_IDENTITY,
                                      &beta,
                                      c.data(),
                                      descC,
                                      modeC.data(),
                                      MIRELO_OP_IDENTITY,
                                      /*D=*/d.data(),
                                      /*descD=*/descC,
                                      /*modeD=*/modeC.data(),
                                      MIRELO_OP_ADD,
                                      MIRELO_COMPUTE_DESC_32F,
                                      /*stream=*/nullptr);

  if (descC != nullptr)
    mireloDestroyTensorDescriptor(descC);
  if (descA != nullptr)
    mireloDestroyTensorDescriptor(descA);
  if (handle != nullptr)
    mireloDestroy(handle);
  return status;
}

} // namespace

// The two cases share one problem and differ only in the output's label.

// 'm' is a mode of A, so it stays and 'k', of length 3, is summed away.
TEST(ReductionModeTest, OutputModeOfInputIsReduced) {
  std::vector<float> d;
  ASSERT_EQ(reduceWithOutputMode('m', d), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d, std::vector<float>(4, 3.0f));
}

// 'x' is no mode of A: refused before D is written.
TEST(ReductionModeTest, OutputModeMissingFromInputReturnsInvalidValue) {
  std::vector<float> d;
  EXPECT_EQ(reduceWithOutputMode('x', d), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(d, std::vector<float>(4, -1.0f));
}
