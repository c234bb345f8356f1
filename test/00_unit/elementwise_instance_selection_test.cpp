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

// Probes of the selection's other paths: the key it builds, the bucketing
// of small extents, and the fixed answers for problems no table holds.
namespace {

struct SelectionProbe {
  const char *name;
  std::vector<size_t> lengths;
  std::vector<int> outputMode;
  std::vector<mireloDataType_t> typeIn;
  std::vector<mireloDataType_t> typeOut;
  int32_t numDim;
  InstanceHyperParams expected;
};

void PrintTo(const SelectionProbe &probe, std::ostream *os) { *os << probe.name; }

const InstanceHyperParams twoInputParams{256, 64, 64, 4, 4, {0, 1}, {4, 4}, {4}};
const InstanceHyperParams threeInputParams{256, 64, 64, 4, 4, {0, 1}, {4, 4, 4}, {4}};

// Tuned rows whose records differ from the fallback, so that a hit and a
// miss cannot be confused.
const InstanceHyperParams rank2Float33554432x32{64, 32, 128, 8, 8, {0, 1}, {8}, {8}};
const InstanceHyperParams rank2Half32x32Swapped{32, 16, 32, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank2Half128x1024{64, 32, 128, 8, 8, {0, 1}, {8}, {8}};
const InstanceHyperParams rank2Half65536x128{256, 128, 128, 16, 16, {1, 0}, {16}, {16}};
const InstanceHyperParams rank3Float128x32x128{128, 32, 64, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank3Float32Cube210{64, 32, 32, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank4Half32Hypercube{64, 128, 32, 8, 8, {0, 1}, {8}, {8}};
const InstanceHyperParams rank4Float16384Reversed{256, 128, 128, 16, 16, {0, 1}, {4}, {4}};

class SelectionProbeTest : public testing::TestWithParam<SelectionProbe> {};

TEST_P(SelectionProbeTest, SelectsExpectedParams) {
  const SelectionProbe &probe = GetParam();
  expectSameParams(mirelo::selectInstanceParams(probe.lengths, probe.outputMode, probe.typeIn,
                                                probe.typeOut, probe.numDim),
                   probe.expected);
}

const mireloDataType_t F32 = MIRELO_R_32F;
const mireloDataType_t F16 = MIRELO_R_16F;

INSTANTIATE_TEST_SUITE_P(
    ElementwiseInstanceSelection, SelectionProbeTest,
    testing::Values(
        // Exact hits: edge extents are their own representatives.
        SelectionProbe{"Rank2ExactHit", {33554432, 32}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"Rank2OutputOrderIsPartOfKey", {32, 32}, {1, 0}, {F16}, {F16}, 2,
                       rank2Half32x32Swapped},
        SelectionProbe{"Rank2HalfHitWithSwappedArrangeOrder", {65536, 128}, {0, 1}, {F16}, {F16},
                       2, rank2Half65536x128},
        SelectionProbe{"Rank3SwappedOrderHit", {32, 32, 32}, {2, 1, 0}, {F32}, {F32}, 3,
                       rank3Float32Cube210},
        SelectionProbe{"Rank4HalfHit", {32, 32, 32, 32}, {0, 1, 2, 3}, {F16}, {F16}, 4,
                       rank4Half32Hypercube},
        SelectionProbe{"Rank4ReversedOrderHit", {16384, 32, 32, 32}, {3, 2, 1, 0}, {F32}, {F32},
                       4, rank4Float16384Reversed},
        // Bucketing: at most 32 goes to 32, anything else up to the next
        // edge, anything above the last edge down to it.
        SelectionProbe{"ExtentsAtOrBelow32", {0, 32}, {1, 0}, {F16}, {F16}, 2,
                       rank2Half32x32Swapped},
        SelectionProbe{"ExtentsBetweenEdgesGoUp", {65, 513}, {0, 1}, {F16}, {F16}, 2,
                       rank2Half128x1024},
        SelectionProbe{"Rank3BetweenEdgesGoUp", {33, 1, 100}, {0, 1, 2}, {F32}, {F32}, 3,
                       rank3Float128x32x128},
        SelectionProbe{"JustAboveLastEdge", {33554433, 7}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"FarAboveLastEdge", {40000000000, 32}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"Rank4AboveLastTunedEdge", {16385, 32, 32, 32}, {3, 2, 1, 0}, {F32},
                       {F32}, 4, defaultParams},
        // Keys no table holds.
        SelectionProbe{"ProductAboveTableRange", {33554432, 64}, {0, 1}, {F32}, {F32}, 2,
                       defaultParams},
        SelectionProbe{"DoubleHasNoTable", {33554432, 32}, {0, 1}, {MIRELO_R_64F},
                       {MIRELO_R_64F}, 2, defaultParams},
        SelectionProbe{"BfloatHasNoTable", {32, 32}, {1, 0}, {MIRELO_R_16BF}, {MIRELO_R_16BF}, 2,
                       defaultParams},
        SelectionProbe{"UnnamedTypeHasNoTable", {32, 32}, {1, 0},
                       {static_cast<mireloDataType_t>(64)}, {F16}, 2, defaultParams},
        SelectionProbe{"NegativeOutputMode", {32, 32}, {-1, 0}, {F16}, {F16}, 2, defaultParams},
        SelectionProbe{"Rank5HasNoTable", {32, 32, 32, 32, 32}, {0, 1, 2, 3, 4}, {F32}, {F32}, 5,
                       defaultParams},
        SelectionProbe{"Rank1HasNoTable", {32}, {0}, {F32}, {F32}, 1, defaultParams},
        SelectionProbe{"NegativeRank", {}, {}, {F32}, {F32}, -2, defaultParams},
        SelectionProbe{"MoreExtentsThanRank", {32, 32, 32}, {1, 0}, {F16}, {F16}, 2,
                       defaultParams},
        SelectionProbe{"MoreOutputModesThanExtents", {32, 32}, {1, 0, 2}, {F16}, {F16}, 2,
                       defaultParams},
        // The output types take no part.
        SelectionProbe{"OutputTypesIgnored", {32, 32}, {1, 0}, {F16}, {}, 2,
                       rank2Half32x32Swapped},
        // Several inputs get fixed sets, whatever else disagrees.
        SelectionProbe{"TwoInputs", {33554432, 32}, {0, 1}, {F32, F32}, {F32}, 2, twoInputParams},
        SelectionProbe{"TwoInputsAnyShape", {7}, {0, 1, 2}, {MIRELO_R_8I, F16}, {}, 9,
                       twoInputParams},
        SelectionProbe{"ThreeInputs", {32, 32, 32}, {0, 1, 2}, {F16, F16, F16}, {F16}, 3,
                       threeInputParams},
        SelectionProbe{"NoInput", {32, 32}, {1, 0}, {}, {F16}, 2, defaultParams},
        SelectionProbe{"FourInputs", {32, 32}, {1, 0}, {F16, F16, F16, F16}, {F16}, 2,
                       defaultParams}),
    [](const testing::TestParamInfo<SelectionProbe> &info) { return info.param.name; });

} // namespace
