// The elementwise trinary operation D = opABC(opAB(alpha*A, beta*B), gamma*C)
// applies opAB first and opABC second. For each pair of distinct binary
// operators the data are chosen so that the exchanged order gives a
// different result, and D is compared exactly with the host computation.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "nuv_runtime.h"
#include "same_elements.hpp"

namespace {

constexpr int64_t elementCount = 48; // 8 x 6
constexpr uint32_t alignment = 256;
constexpr int64_t extents[2] = {8, 6};
constexpr int64_t strides[2] = {1, 8};
// One mode list for all four operands: they are paired element by element.
constexpr int32_t modes[2] = {'m', 'n'};

// The host meaning of a binary operator. As in the library, MAX and MIN
// keep the first operand only when it compares strictly greater (smaller):
// on a tie, +0 against -0 included, the second one wins.
float applyBinary(mireloOperator_t op, float x, float y) {
  switch (op) {
  case MIRELO_OP_ADD:
    return x + y;
  case MIRELO_OP_MUL:
    return x * y;
  case MIRELO_OP_MAX:
    return x > y ? x : y;
  case MIRELO_OP_MIN:
    return x < y ? x : y;
  default:
    ADD_FAILURE() << "unexpected binary operator " << testing::PrintToString(op);
    return 0.0f;
  }
}

float valueA(int64_t i) { return static_cast<float>(i % 7 - 3); }

} // namespace

class ElementwiseTrinaryOpOrderTest
    : public testing::TestWithParam<std::pair<mireloOperator_t, mireloOperator_t>> {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(mireloCreateTensorDescriptor(
                  mHandle, &mDesc, 2, extents, strides, MIRELO_R_32F, alignment),
              MIRELO_STATUS_SUCCESS);
    for (void **buffer : {&mA, &mB, &mC, &mD})
      ASSERT_EQ(nuvMalloc(buffer, elementCount * sizeof(float)), nuvSuccess);
  }

  // Device buffers first, then the library objects in reverse order of
  // creation.
  void TearDown() override {
    for (void *buffer : {mA, mB, mC, mD}) {
      if (buffer) {
        EXPECT_EQ(nuvFree(buffer), nuvSuccess);
      }
    }
    if (mPlan)
      mireloDestroyPlan(mPlan);
    if (mPlanPref)
      mireloDestroyPlanPreference(mPlanPref);
    if (mOpDesc)
      mireloDestroyOperationDescriptor(mOpDesc);
    if (mDesc)
      mireloDestroyTensorDescriptor(mDesc);
    if (mHandle)
      mireloDestroy(mHandle);
  }

  mireloHandle_t mHandle = nullptr;
  mireloTensorDescriptor_t mDesc = nullptr;
  mireloOperationDescriptor_t mOpDesc = nullptr;
  mireloPlanPreference_t mPlanPref = nullptr;
  mireloPlan_t mPlan = nullptr;
  void *mA = nullptr;
  void *mB = nullptr;
  void *mC = nullptr;
  void *mD = nullptr;
};

TEST_P(ElementwiseTrinaryOpOrderTest, AppliesOpABBeforeOpABC) {
  const auto [opAB, opABC] = GetParam();
  float alpha = 2.0f;
  float beta = 1.0f;
  float gamma = 0.5f;

  std::vector<float> hostA(elementCount, 0.0f);
  std::vector<float> hostB(elementCount, 0.0f);
  std::vector<float> hostC(elementCount, 0.0f);
  std::vector<float> expected(elementCount, 0.0f);
  std::vector<float> swapped(elementCount, 0.0f);
  for (int64_t i = 0; i < elementCount; ++i) {
    hostA[i] = valueA(i);
    hostB[i] = static_cast<float>((3 * i) % 5 - 2);
    hostC[i] = static_cast<float>((5 * i) % 9 - 4);
    const float a = alpha * hostA[i];
    const float b = beta * hostB[i];
    const float c = gamma * hostC[i];
    expected[i] = applyBinary(opABC, applyBinary(opAB, a, b), c);
    swapped[i] = applyBinary(opAB, applyBinary(opABC, a, b), c);
  }
  // Data that cannot tell the two orders apart would prove nothing.
  ASSERT_NE(expected, swapped);

  const size_t bytes = elementCount * sizeof(float);
  ASSERT_EQ(nuvMemcpy(mA, hostA.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(mB, hostB.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(mC, hostC.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);
  // An element the execution never writes keeps a value no pair produces.
  std::vector<float> result(elementCount, -100.0f);
  ASSERT_EQ(nuvMemcpy(mD, result.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);

  ASSERT_EQ(mireloCreateElementwiseTrinary(mHandle, &mOpDesc, mDesc, modes, MIRELO_OP_IDENTITY,
                                           mDesc, modes, MIRELO_OP_IDENTITY, mDesc, modes,
                                           MIRELO_OP_IDENTITY, mDesc, modes, opAB, opABC,
                                           MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlanPreference(
                mHandle, &mPlanPref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlan(mHandle, &mPlan, mOpDesc, mPlanPref, 0), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloElementwiseTrinaryExecute(
                mHandle, mPlan, &alpha, mA, &beta, mB, &gamma, mC, mD, nullptr),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(result.data(), mD, bytes, nuvMemcpyDeviceToHost), nuvSuccess);

  // One line per case; a result equal to the exchanged order's is the
  // fault this program exists for, so the message says so.
  EXPECT_TRUE(mirelo_test::sameElements(result, expected))
      << "opAB = " << testing::PrintToString(opAB)
      << ", opABC = " << testing::PrintToString(opABC)
      << (result == swapped ? "; the result is that of the exchanged order" : "");
}

// Each pair holds two different operators; the first two and the next two
// rows hold the same operators in opposite orders.
const std::pair<mireloOperator_t, mireloOperator_t> kOperatorPairs[] = {
    {MIRELO_OP_ADD, MIRELO_OP_MUL},
    {MIRELO_OP_MUL, MIRELO_OP_ADD},
    {MIRELO_OP_MAX, MIRELO_OP_ADD},
    {MIRELO_OP_ADD, MIRELO_OP_MAX},
    {MIRELO_OP_MIN, MIRELO_OP_MUL},
};

namespace {

// An operator's enumerator name without the common MIRELO_OP_ prefix.
std::string shortName(mireloOperator_t op) {
  const std::string name = testing::PrintToString(op);
  const std::string prefix = "MIRELO_OP_";
  return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

} // namespace

// Names a case after its operators, e.g. ADD_then_MUL.
INSTANTIATE_TEST_SUITE_P(DistinctOperatorPairs, ElementwiseTrinaryOpOrderTest,
                         testing::ValuesIn(kOperatorPairs), [](const auto &info) {
                           return shortName(info.param.first) + "_then_" +
                                  shortName(info.param.second);
                         });
