// The elementwise kernel-instance selection, called directly: extents above
// the last bucket edge of a rank fall into the last bucket, and so select
// exactly what the last edge selects, a tuned entry rather than the fallback.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "library/src/elementwise/elementwise_instance_selection.hpp"

namespace {

using mirelo::InstanceHyperParams;

InstanceHyperParams selectFloatPermutation(const std::vector<size_t> &lengths) {
  std::vector<int> outputMode(lengths.size());
  for (size_t i = 0; i < outputMode.size(); ++i)
    outputMode[i] = static_cast<int>(i);
  return mirelo::selectInstanceParams(lengths, outputMode, {MIRELO_R_32F}, {MIRELO_R_32F},
                                      static_cast<int32_t>(lengths.size()));
}

void expectSameParams(const InstanceHyperParams &actual, const InstanceHyperParams &expected) {
  EXPECT_EQ(actual.mBlockSize, expected.mBlockSize);
  EXPECT_EQ(actual.mM0PerBlock, expected.mM0PerBlock);
  EXPECT_EQ(actual.mM1PerBlock, expected.mM1PerBlock);
  EXPECT_EQ(actual.mM0PerThread, expected.mM0PerThread);
  EXPECT_EQ(actual.mM1PerThread, expected.mM1PerThread);
  EXPECT_EQ(actual.mThreadClusterArrangeOrder, expected.mThreadClusterArrangeOrder);
  EXPECT_EQ(actual.mInScalarPerVectorSeq, expected.mInScalarPerVectorSeq);
  EXPECT_EQ(actual.mOutScalarPerVectorSeq, expected.mOutScalarPerVectorSeq);
}

// What the selection answers when no table entry applies.
const InstanceHyperParams defaultParams{256, 64, 64, 4, 4, {0, 1}, {4}, {4}};

} // namespace

TEST(ElementwiseInstanceSelectionTest, Rank2ExtentAboveLastEdgeUsesLastBucket) {
  const InstanceHyperParams atLastEdge = selectFloatPermutation({33554432, 32});
  EXPECT_NE(atLastEdge.mBlockSize, defaultParams.mBlockSize);
  expectSameParams(selectFloatPermutation({33554433, 32}), atLastEdge);
  expectSameParams(selectFloatPermutation({67108864, 32}), atLastEdge);
}

TEST(ElementwiseInstanceSelectionTest, Rank3ExtentAboveLastEdgeUsesLastBucket) {
  const InstanceHyperParams atLastEdge = selectFloatPermutation({524288, 32, 32});
  EXPECT_NE(atLastEdge.mBlockSize, defaultParams.mBlockSize);
  expectSameParams(selectFloatPermutation({524289, 32, 32}), atLastEdge);
  expectSameParams(selectFloatPermutation({1048576, 32, 32}), atLastEdge);
  expectSameParams(selectFloatPermutation({32, 32, 524289}),
                   selectFloatPermutation({32, 32, 524288}));
}
