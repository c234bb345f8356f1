// Bit-exact values of the plan-cache keys, and which fields of an operation
// descriptor each key reads.
//
// Cache files saved by the library hold their lines under these keys, so a
// key that drifts by a single bit loses every saved plan. The pinned values
// were computed independently of the library's hash.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data_types.hpp"
#include "hash.hpp"
#include "plan_cache_key.hpp"

namespace {

using mirelo::fullPlanCacheKey;
using mirelo::legacyPlanCacheKey;

// The record of the worked example: a permutation of A[m,n] into B[n,m],
// with operators only on A and B and no tensor C, D or E.
struct Permutation {
  mireloTensorDescriptor a{MIRELO_R_32F, {2, 3}, {1, 2}, 128};
  mireloTensorDescriptor b{MIRELO_R_32F, {3, 2}, {1, 3}, 128};
  mireloOperationDescriptor desc{};

  Permutation() {
    desc.mOperationType = MIRELO_PERMUTATION;
    desc.mDescCompute = MIRELO_COMPUTE_DESC_32F;
    desc.mDescA = &a;
    desc.mModeA = {'m', 'n'};
    desc.mOpA = MIRELO_OP_IDENTITY;
    desc.mDescB = &b;
    desc.mModeB = {'n', 'm'};
    desc.mOpB = MIRELO_OP_IDENTITY;
  }
  // The descriptor points into its own record; a copy would point into the
  // original.
  Permutation(const Permutation&) = delete;
  Permutation& operator=(const Permutation&) = delete;
};

TEST(PlanCacheKeyValues, WorkedExample) {
  Permutation permutation;
  EXPECT_EQ(legacyPlanCacheKey(&permutation.desc), 0x8ac031f0f12979c1u);
  EXPECT_EQ(fullPlanCacheKey(&permutation.desc, "quarn"), 0x37d081cdc01c7b90u);
  EXPECT_EQ(fullPlanCacheKey(&permutation.desc, "quarn-jit"), 0x2e8c812cac12283du);
  EXPECT_EQ(fullPlanCacheKey(&permutation.desc, ""), 0xe9fe91fd5531f4e2u);
}

TEST(PlanCacheKeyValues, EmptyNameHashesToTheOffsetBasisPlusTheGoldenRatio) {
  EXPECT_EQ(mirelo::Hash{}(std::string()), 0xcbf29ce522599cdeu);
}

// A name byte above 0x7F enters FNV-1a as 0 to 255; a signed char would
// enter as a sign-extended negative value and give another key.
TEST(PlanCacheKeyValues, NameBytesAreUnsigned) {
  Permutation permutation;
  EXPECT_EQ(fullPlanCacheKey(&permutation.desc, "\xC3"), 0x87be5cfe3bdeec01u);
}

// With no tensor at all the legacy key folds exactly mTag, four NONE_TYPEs,
// the compute type, the operation type and the contraction id, and the full
// key six operators, five alignments, E's NONE_TYPE, 0 lengths and 0 modes.
TEST(PlanCacheKeyValues, RecordWithoutTensors) {
  mireloOperationDescriptor empty{};
  EXPECT_EQ(legacyPlanCacheKey(&empty), 0xebe261ad9cbda4b5u);
  EXPECT_EQ(fullPlanCacheKey(&empty, "quarn"), 0x8f91394ad3017e1cu);
}

TEST(PlanCacheKeyValues, NegativeLabelsAndIdsAreSignExtended) {
  Permutation permutation;
  permutation.desc.mContractionOpId = -1;
  permutation.desc.mModeA = {-1, 'n'};
  EXPECT_EQ(legacyPlanCacheKey(&permutation.desc), 0xe49bcd7e6900ba72u);
}

// One change to the worked example, and whether each key must see it.
struct Variation {
  const char* name;
  std::function<void(Permutation&)> change;
  bool legacyChanges;
  bool fullChanges;
};

void PrintTo(const Variation& variation, std::ostream* os) { *os << variation.name; }

// Tensors the variations point a slot at; they outlive every record.
mireloTensorDescriptor tensorE{MIRELO_R_32F, {2, 3}, {1, 2}, 128};
mireloTensorDescriptor copyOfA{MIRELO_R_32F, {2, 3}, {1, 2}, 128};

const Variation kVariations[] = {
    // Fields neither key reads.
    {"ScalarType", [](Permutation& p) { p.desc.mScalarType = MIRELO_R_64F; }, false, false},
    {"Flops", [](Permutation& p) { p.desc.mFlops = 12.0f; }, false, false},
    {"MovedBytes", [](Permutation& p) { p.desc.mMovedBytes = 48.0f; }, false, false},
    {"PaddingLeft", [](Permutation& p) { p.desc.mPaddingLeft = {1, 0}; }, false, false},
    {"PaddingRight", [](Permutation& p) { p.desc.mPaddingRight = {0, 1}; }, false, false},
    {"PaddingValue", [](Permutation& p) { p.desc.mPaddingValue = {0xff, 0, 0, 0}; }, false, false},
    // Equal contents at another address.
    {"TensorCopy", [](Permutation& p) { p.desc.mDescA = &copyOfA; }, false, false},
    // Lengths, strides and labels of A to D are concatenated without their
    // sizes, so moving a value from A's list to B's changes neither key.
    {"LengthsSplitDifferently",
     [](Permutation& p) {
       p.a.mLengths = {2, 3, 3};
       p.b.mLengths = {2};
     },
     false, false},
    {"LabelsSplitDifferently",
     [](Permutation& p) {
       p.desc.mModeA = {'m'};
       p.desc.mModeB = {'n', 'n', 'm'};
     },
     false, false},
    // Fields both keys read.
    {"Tag", [](Permutation& p) { p.desc.mTag = 1; }, true, true},
    {"OperationType", [](Permutation& p) { p.desc.mOperationType = MIRELO_ELEMENTWISE_BINARY; }, true,
     true},
    {"ContractionOpId", [](Permutation& p) { p.desc.mContractionOpId = 1; }, true, true},
    {"ComputeType", [](Permutation& p) { p.desc.mDescCompute = MIRELO_COMPUTE_DESC_64F; }, true, true},
    {"TypeOfB", [](Permutation& p) { p.b.mType = MIRELO_R_64F; }, true, true},
    {"LengthOfB", [](Permutation& p) { p.b.mLengths = {3, 4}; }, true, true},
    {"StrideOfA", [](Permutation& p) { p.a.mStrides = {1, 3}; }, true, true},
    {"LabelOrderOfB", [](Permutation& p) { p.desc.mModeB = {'m', 'n'}; }, true, true},
    {"BAbsent", [](Permutation& p) { p.desc.mDescB = nullptr; }, true, true},
    // A label left in an unused slot is still folded.
    {"LabelOfAbsentC", [](Permutation& p) { p.desc.mModeC = {'k'}; }, true, true},
    // Fields only the full key reads.
    {"OperatorOnA", [](Permutation& p) { p.desc.mOpA = MIRELO_OP_SQRT; }, false, true},
    {"OperatorOnC", [](Permutation& p) { p.desc.mOpC = MIRELO_OP_IDENTITY; }, false, true},
    {"OperatorOnD", [](Permutation& p) { p.desc.mOpD = MIRELO_OP_IDENTITY; }, false, true},
    {"OperatorAC", [](Permutation& p) { p.desc.mOpAC = MIRELO_OP_ADD; }, false, true},
    {"OperatorABC", [](Permutation& p) { p.desc.mOpABC = MIRELO_OP_ADD; }, false, true},
    {"AlignmentOfB", [](Permutation& p) { p.b.mAlignmentRequirement = 256; }, false, true},
    {"EPresent", [](Permutation& p) { p.desc.mDescE = &tensorE; }, false, true},
    {"LabelOfAbsentE", [](Permutation& p) { p.desc.mModeE = {'m'}; }, false, true},
};

class PlanCacheKeyVariation : public testing::TestWithParam<Variation> {};

TEST_P(PlanCacheKeyVariation, KeysSeeExactlyTheirFields) {
  const Variation& variation = GetParam();
  Permutation reference;
  Permutation changed;
  variation.change(changed);

  const size_t legacyBefore = legacyPlanCacheKey(&reference.desc);
  const size_t fullBefore = fullPlanCacheKey(&reference.desc, "quarn");
  EXPECT_EQ(legacyPlanCacheKey(&changed.desc) != legacyBefore, variation.legacyChanges);
  EXPECT_EQ(fullPlanCacheKey(&changed.desc, "quarn") != fullBefore, variation.fullChanges);
}

INSTANTIATE_TEST_SUITE_P(WorkedExample, PlanCacheKeyVariation, testing::ValuesIn(kVariations),
                         [](const testing::TestParamInfo<Variation>& info) {
                           return std::string(info.param.name);
                         });

// A contraction of three tensors, E[m,n] = A[m,k] B[k,u] C[u,n] + D[m,n], with
// every tensor present, an operator in every slot and a distinct alignment
// per tensor, so that every value the keys read is non-zero and a value
// taken from the wrong slot shows.
struct AllTensors {
  mireloTensorDescriptor a{MIRELO_R_32F, {8, 5}, {1, 8}, 16};
  mireloTensorDescriptor b{MIRELO_R_32F, {5, 4}, {1, 5}, 32};
  mireloTensorDescriptor c{MIRELO_R_64F, {4, 6}, {1, 4}, 64};
  mireloTensorDescriptor d{MIRELO_R_32F, {8, 6}, {1, 8}, 128};
  mireloTensorDescriptor e{MIRELO_R_32F, {8, 6}, {1, 10}, 256};
  mireloOperationDescriptor desc{};

  AllTensors() {
    desc.mTag = 7;
    desc.mOperationType = MIRELO_CONTRACTION_TRINARY;
    desc.mContractionOpId = -3;
    desc.mDescCompute = MIRELO_COMPUTE_DESC_32F;
    desc.mDescA = &a;
    desc.mModeA = {'m', 'k'};
    desc.mOpA = MIRELO_OP_IDENTITY;
    desc.mDescB = &b;
    desc.mModeB = {'k', 'u'};
    desc.mOpB = MIRELO_OP_NEG;
    desc.mDescC = &c;
    desc.mModeC = {'u', 'n'};
    desc.mOpC = MIRELO_OP_SQRT;
    desc.mDescD = &d;
    desc.mModeD = {'m', 'n'};
    desc.mOpD = MIRELO_OP_RELU;
    desc.mDescE = &e;
    desc.mModeE = {'m', 'n'};
    desc.mOpAC = MIRELO_OP_ADD;
    desc.mOpABC = MIRELO_OP_MUL;
  }
  AllTensors(const AllTensors&) = delete;
  AllTensors& operator=(const AllTensors&) = delete;
};

constexpr size_t kAllTensorsLegacyKey = 0x8f549e4cacd56ed4u;

TEST(PlanCacheKeyValues, RecordWithEveryTensor) {
  AllTensors record;
  EXPECT_EQ(legacyPlanCacheKey(&record.desc), kAllTensorsLegacyKey);
  EXPECT_EQ(fullPlanCacheKey(&record.desc, "quarn"), 0x20e3e1a45c0117c1u);
  EXPECT_EQ(fullPlanCacheKey(&record.desc, "quarn-jit"), 0xcb384b5a3a35359bu);
}

// Each field of E changed alone: the legacy key never sees E, the full key
// must take each change to its own pinned value.
struct EVariation {
  const char* name;
  std::function<void(AllTensors&)> change;
  size_t fullKey; // Under "quarn".
};

void PrintTo(const EVariation& variation, std::ostream* os) { *os << variation.name; }

const EVariation kEVariations[] = {
    {"Alignment", [](AllTensors& r) { r.e.mAlignmentRequirement = 512; }, 0xa481474dd36873d4u},
    {"Type", [](AllTensors& r) { r.e.mType = MIRELO_R_64F; }, 0x20d713cedd4ce012u},
    {"LengthValue", [](AllTensors& r) { r.e.mLengths = {8, 7}; }, 0x20e3e1aa856bc710u},
    {"LengthCount", [](AllTensors& r) { r.e.mLengths = {8, 6, 1}; }, 0x61d5aeefb2572e2eu},
    {"StrideValue", [](AllTensors& r) { r.e.mStrides = {1, 8}; }, 0x20e3e1a45c34c7ebu},
    {"StrideCount", [](AllTensors& r) { r.e.mStrides = {1, 10, 60}; }, 0x61d28024eb7e56adu},
    {"LabelValue", [](AllTensors& r) { r.desc.mModeE = {'m', -'n'}; }, 0x20e3e1a45c011725u},
    {"LabelCount", [](AllTensors& r) { r.desc.mModeE = {'m', 'n', 'k'}; }, 0x61d28024992c301bu},
    // Absent, with its labels left in place.
    {"Absent", [](AllTensors& r) { r.desc.mDescE = nullptr; }, 0xfa60c2fe4fc6cb6au},
};

class PlanCacheKeyOfE : public testing::TestWithParam<EVariation> {};

TEST_P(PlanCacheKeyOfE, FullKeyTakesThePinnedValue) {
  AllTensors record;
  GetParam().change(record);
  EXPECT_EQ(legacyPlanCacheKey(&record.desc), kAllTensorsLegacyKey);
  EXPECT_EQ(fullPlanCacheKey(&record.desc, "quarn"), GetParam().fullKey);
}

INSTANTIATE_TEST_SUITE_P(EveryTensor, PlanCacheKeyOfE, testing::ValuesIn(kEVariations),
                         [](const testing::TestParamInfo<EVariation>& info) {
                           return std::string(info.param.name);
                         });

// Only E's lists carry their sizes: the same values split differently
// between E's lengths and strides, or between its labels and A's, give
// another full key.
TEST(PlanCacheKeyValues, ListsOfECarryTheirSizes) {
  mireloTensorDescriptor e1{MIRELO_R_32F, {8, 6}, {1}, 16};
  mireloTensorDescriptor e2{MIRELO_R_32F, {8}, {6, 1}, 16};
  Permutation first;
  Permutation second;
  first.desc.mDescE = &e1;
  second.desc.mDescE = &e2;
  EXPECT_EQ(legacyPlanCacheKey(&first.desc), legacyPlanCacheKey(&second.desc));
  EXPECT_NE(fullPlanCacheKey(&first.desc, "quarn"), fullPlanCacheKey(&second.desc, "quarn"));
}

// The keys read the record; they change neither it nor its tensors.
TEST(PlanCacheKeyValues, KeysLeaveTheRecordUnchanged) {
  Permutation permutation;
  permutation.desc.mDescE = &tensorE;
  permutation.desc.mModeE = {'m', 'n'};
  const mireloOperationDescriptor before = permutation.desc;
  const mireloTensorDescriptor aBefore = permutation.a;

  const size_t first = fullPlanCacheKey(&permutation.desc, "quarn");
  EXPECT_EQ(fullPlanCacheKey(&permutation.desc, "quarn"), first);
  EXPECT_EQ(permutation.desc.mModeA, before.mModeA);
  EXPECT_EQ(permutation.desc.mModeE, before.mModeE);
  EXPECT_EQ(permutation.desc.mDescA, before.mDescA);
  EXPECT_EQ(permutation.a.mLengths, aBefore.mLengths);
  EXPECT_EQ(permutation.a.mStrides, aBefore.mStrides);
}

} // namespace
