// Hash codes of kernel-instance parameter records. Registration and lookup of
// elementwise solutions meet only through these codes, so the worked values
// are pinned bit for bit.

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "hash.hpp"
#include "library/src/elementwise/device/instance_params.hpp"
#include "zorb/utility/tuple.hpp"

namespace {

using mirelo::InstanceHyperParams;
using mirelo::PermutationOpId_t;
using zorb::tensor_operation::device::instance::convertTypeTupleToMireloDataTypeVector;
using zorb::tensor_operation::device::instance::DeviceElementwiseParams;

size_t codeOf(const DeviceElementwiseParams &params) { return mirelo::Hash{}(params); }

DeviceElementwiseParams floatRank2(const InstanceHyperParams &hyper = {}) {
  return DeviceElementwiseParams::Gen({MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE,
                                      2, hyper);
}

// Each element takes one combine step from a zero seed. An empty vector stays 0, and {0} takes
// exactly one step, giving 0x9e3779b9.
TEST(InstanceParamsHash, VectorHashFoldsElementsWithoutLength) {
  EXPECT_EQ(std::hash<std::vector<int>>{}({}), 0u);
  EXPECT_EQ(std::hash<std::vector<int>>{}({0}), 0x9e3779b9u);
  // Sequence entries are sign-extended, data types zero-extended.
  EXPECT_EQ(std::hash<std::vector<int>>{}({-1}), 0xffffffffffffffffULL + 0x9e3779b9ULL);
  // The enumerator's value enters zero-extended, with no sign bits set.
  EXPECT_EQ(std::hash<std::vector<mireloDataType_t>>{}({MIRELO_R_16BF}), 14u + 0x9e3779b9u);
}

// These are the same two constants the Hash tests pin for the instance-record code. The record
// must therefore hash exactly as those twelve values do.
TEST(InstanceParamsHash, WorkedValues) {
  DeviceElementwiseParams compileTime =
      DeviceElementwiseParams::Gen<zorb::Tuple<float>, zorb::Tuple<float>,
                                   PermutationOpId_t::SCALE, 2>();
  EXPECT_EQ(codeOf(compileTime), 0xb79dd2e14dade68bULL);
  EXPECT_EQ(codeOf(floatRank2()), 0xb79dd2e14dade68bULL);
  // A sequence holding a single zero still differs from an empty one, because the zero takes a
  // combine step of its own.
  EXPECT_EQ(codeOf(floatRank2({0, 0, 0, 0, 0, {}, {}, {0}})), 0xa2c1fe04a6fd9f78ULL);
}

// The two hashes differ by exactly one combine step: codeOf adds it on top of hashCode, while
// std::hash returns hashCode unchanged.
TEST(InstanceParamsHash, RecordCodeIsHashCodePlusGoldenRatio) {
  InstanceHyperParams hyper{256, 64, 64, 4, 4, {0, 1}, {4}, {4}};
  DeviceElementwiseParams params = floatRank2(hyper);
  EXPECT_EQ(codeOf(params), DeviceElementwiseParams::hashCode(params) + 0x9e3779b9ULL);
  EXPECT_EQ(std::hash<DeviceElementwiseParams>{}(params), DeviceElementwiseParams::hashCode(params));
}

// Each case changes one field away from `base`, so the test catches any field that hashCode leaves
// out.
TEST(InstanceParamsHash, EveryFieldChangesTheCode) {
  const InstanceHyperParams base{256, 64, 64, 4, 4, {0, 1}, {4}, {4}};
  const size_t baseCode = codeOf(floatRank2(base));
  auto differs = [&](const DeviceElementwiseParams &params) { return codeOf(params) != baseCode; };
  using Gen = DeviceElementwiseParams;
  EXPECT_TRUE(differs(Gen::Gen({MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 3, base)));
  EXPECT_TRUE(differs(
      Gen::Gen({MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::PASS_THROUGH, 2, base)));
  EXPECT_TRUE(differs(
      Gen::Gen({MIRELO_R_32F, MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 2, base)));
  EXPECT_TRUE(differs(Gen::Gen({MIRELO_R_32F}, {MIRELO_R_64F}, PermutationOpId_t::SCALE, 2, base)));
  // The per-field changes below would cancel out under a plain sum or XOR.
  std::vector<InstanceHyperParams> variants(9, base);
  variants[0].mBlockSize = 128;
  variants[1].mM0PerBlock = 32;
  variants[2].mM1PerBlock = 32;
  variants[3].mM0PerThread = 8;
  variants[4].mM1PerThread = 8;
  variants[5].mThreadClusterArrangeOrder = {1, 0};
  variants[6].mInScalarPerVectorSeq = {2};
  variants[7].mOutScalarPerVectorSeq = {2};
  // Appending a zero changes the code. A zero element still takes a combine step, so length is
  // encoded even though it is never hashed directly.
  variants[8].mOutScalarPerVectorSeq = {4, 0};
  for (size_t i = 0; i < variants.size(); ++i)
    EXPECT_TRUE(differs(floatRank2(variants[i]))) << "variant " << i;
  // The two tile extents are not interchangeable.
  InstanceHyperParams swapped = base;
  swapped.mM0PerBlock = 32;
  swapped.mM1PerBlock = 128;
  InstanceHyperParams swappedBack = base;
  swappedBack.mM0PerBlock = 128;
  swappedBack.mM1PerBlock = 32;
  EXPECT_NE(codeOf(floatRank2(swapped)), codeOf(floatRank2(swappedBack)));
}

// Building from type tuples must produce the same data-type vectors as listing the data types at
// run time. Otherwise registration and lookup would disagree.
TEST(InstanceParamsGen, CompileTimeFormMatchesRunTimeForm) {
  using Gen = DeviceElementwiseParams;
  EXPECT_EQ(codeOf(Gen::Gen<zorb::Tuple<double, double>, zorb::Tuple<double>,
                            PermutationOpId_t::SCALE, 3>()),
            codeOf(Gen::Gen({MIRELO_R_64F, MIRELO_R_64F}, {MIRELO_R_64F},
                            PermutationOpId_t::SCALE, 3, {})));
  EXPECT_EQ(codeOf(Gen::Gen<zorb::Tuple<zorb::half_t, zorb::half_t, zorb::half_t>,
                            zorb::Tuple<zorb::half_t>, PermutationOpId_t::SCALE, 6>()),
            codeOf(Gen::Gen({MIRELO_R_16F, MIRELO_R_16F, MIRELO_R_16F}, {MIRELO_R_16F},
                            PermutationOpId_t::SCALE, 6, {})));
  // The conversion keeps tuple order, one data type per element.
  EXPECT_EQ((convertTypeTupleToMireloDataTypeVector<
                zorb::Tuple<double, float, zorb::half_t, zorb::bhalf_t>>()),
            (std::vector<mireloDataType_t>{MIRELO_R_64F, MIRELO_R_32F, MIRELO_R_16F,
                                           MIRELO_R_16BF}));
}

// Growing the caller's vectors after Gen must leave the code unchanged. This shows the record
// holds its own copies rather than references to the caller's vectors.
TEST(InstanceParamsGen, CopiesItsInputs) {
  std::vector<mireloDataType_t> in{MIRELO_R_32F};
  InstanceHyperParams hyper{256, 64, 64, 4, 4, {0, 1}, {4}, {4}};
  DeviceElementwiseParams params =
      DeviceElementwiseParams::Gen(in, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 2, hyper);
  const size_t before = codeOf(params);
  in.push_back(MIRELO_R_32F);
  hyper.mOutScalarPerVectorSeq.push_back(1);
  EXPECT_EQ(codeOf(params), before);
}

} // namespace
