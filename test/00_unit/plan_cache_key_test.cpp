// Tests of the plan-cache keys on operation descriptors built by hand.
// The keys are the library's own inline functions, compiled in here; the
// records below fill every field a key reads, so each test can change
// exactly one of them and see whether a key notices. Nothing here touches
// the device or the library's function interface.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data_types.hpp"
#include "hash.hpp"
#include "plan_cache_key.hpp"

using mirelo::fullPlanCacheKey;
using mirelo::legacyPlanCacheKey;

namespace {

// A packed tensor of the given extents and strides. The alignment is one
// that every fixture tensor shares, so only a test's own change to it can
// tell two records apart.
mireloTensorDescriptor tensor(std::vector<size_t> lengths, std::vector<size_t> strides,
                              mireloDataType_t type) {
  mireloTensorDescriptor desc{};
  desc.mType = type;
  desc.mLengths = std::move(lengths);
  desc.mStrides = std::move(strides);
  desc.mAlignmentRequirement = 16;
  return desc;
}

// A reduction of A[m,n] over n into D[m], with m = 8 and n = 6. The call
// operator fills `desc` and returns its address; it may be called again to
// restore the fields it assigns.
struct Reduction {
  mireloTensorDescriptor a = tensor({8, 6}, {1, 8}, MIRELO_R_32F);
  mireloTensorDescriptor d = tensor({8}, {1}, MIRELO_R_32F);
  mireloOperationDescriptor desc{};

  mireloOperationDescriptor_t operator()() {
    desc.mOperationType = MIRELO_REDUCTION;
    desc.mDescA = &a;
    desc.mModeA = {'m', 'n'};
    desc.mOpA = MIRELO_OP_IDENTITY;
    desc.mDescD = &d;
    desc.mModeD = {'m'};
    desc.mOpD = MIRELO_OP_IDENTITY;
    desc.mOpAC = MIRELO_OP_ADD; // The reduce operator: a sum.
    desc.mOpABC = MIRELO_OP_IDENTITY;
    desc.mDescCompute = MIRELO_COMPUTE_DESC_32F;
    return &desc;
  }
};

// A contraction of three tensors, E[m,n] = A[m,k] B[k,u] C[u,n] + D[m,n],
// with m = 8, k = 5, u = 4 and n = 6, every tensor packed column-major.
struct TrinaryContraction {
  mireloTensorDescriptor a = tensor({8, 5}, {1, 8}, MIRELO_R_32F);
  mireloTensorDescriptor b = tensor({5, 4}, {1, 5}, MIRELO_R_32F);
  mireloTensorDescriptor c = tensor({4, 6}, {1, 4}, MIRELO_R_32F);
  mireloTensorDescriptor d = tensor({8, 6}, {1, 8}, MIRELO_R_32F);
  mireloTensorDescriptor e = tensor({8, 6}, {1, 8}, MIRELO_R_32F);
  mireloOperationDescriptor desc{};

  mireloOperationDescriptor_t operator()() {
    desc.mOperationType = MIRELO_CONTRACTION_TRINARY;
    desc.mDescA = &a;
    desc.mModeA = {'m', 'k'};
    desc.mDescB = &b;
    desc.mModeB = {'k', 'u'};
    desc.mDescC = &c;
    desc.mModeC = {'u', 'n'};
    desc.mDescD = &d;
    desc.mModeD = {'m', 'n'};
    desc.mDescE = &e;
    desc.mModeE = {'m', 'n'};
    desc.mDescCompute = MIRELO_COMPUTE_DESC_32F;
    return &desc;
  }
};

// The key formula of earlier versions of the library, written out again
// without the library's helpers: cache files saved by those versions hold
// their lines under this value, so the legacy key must keep matching it.
size_t earlierVersionKey(mireloOperationDescriptor* desc) {
  auto lengths = [](mireloTensorDescriptor_t t) {
    return t ? t->mLengths : std::vector<size_t>{};
  };
  auto strides = [](mireloTensorDescriptor_t t) {
    return t ? t->mStrides : std::vector<size_t>{};
  };
  auto type = [](mireloTensorDescriptor_t t) { return t ? t->mType : mirelo::NONE_TYPE; };

  std::vector<size_t> arrLSM;
  for (mireloTensorDescriptor_t t : {desc->mDescA, desc->mDescB, desc->mDescC, desc->mDescD}) {
    std::vector<size_t> tensorLengths = lengths(t);
    arrLSM.insert(arrLSM.end(), tensorLengths.begin(), tensorLengths.end());
  }
  for (mireloTensorDescriptor_t t : {desc->mDescA, desc->mDescB, desc->mDescC, desc->mDescD}) {
    std::vector<size_t> tensorStrides = strides(t);
    arrLSM.insert(arrLSM.end(), tensorStrides.begin(), tensorStrides.end());
  }
  for (const std::vector<int32_t>& modes : {desc->mModeA, desc->mModeB, desc->mModeC, desc->mModeD})
    for (int32_t label : modes)
      arrLSM.push_back(static_cast<size_t>(static_cast<int64_t>(label)));

  return mirelo::Hash{}(desc->mTag, type(desc->mDescA), type(desc->mDescB), type(desc->mDescC),
                        type(desc->mDescD), desc->mDescCompute, desc->mOperationType,
                        desc->mContractionOpId, arrLSM);
}

} // namespace

// What the legacy key folds, in this order: mTag; the types of A, B, C and D
// (NONE_TYPE when absent); mDescCompute; mOperationType; mContractionOpId;
// then one step per element of the lengths of the present tensors among A
// to D, of their strides, and of the mode labels of A to D, sign-extended,
// whether the tensor is present or not. Tensor E, the operators, the
// alignments, the scalar type, the flop and byte counts and the padding
// never enter it.
//
// The full key folds the hash of the cache name, the legacy key, and then
// the six operators, the alignments of A to E, E's type, the number and
// values of its lengths, its strides, and the number and values of its mode
// labels.
//
// Each test below changes one field of a filled record after its call
// operator, which would undo the change, and compares the keys of two
// records whose tensors lie at different addresses. Every check is
// non-fatal, so one wrong key does not hide the others.

// The legacy key must stay the key of earlier versions.
TEST(PlanCacheKey, LegacyKeyIsTheKeyOfEarlierVersions) {
  Reduction reduction;
  TrinaryContraction trinary;
  EXPECT_EQ(legacyPlanCacheKey(reduction()), earlierVersionKey(reduction()));
  EXPECT_EQ(legacyPlanCacheKey(trinary()), earlierVersionKey(trinary()));
  // Without C and E the record is a contraction of two tensors. The call
  // operator would restore C and E, so the record is keyed by address.
  trinary();
  trinary.desc.mOperationType = MIRELO_CONTRACTION;
  trinary.desc.mDescC = nullptr;
  trinary.desc.mModeC.clear();
  trinary.desc.mDescE = nullptr;
  trinary.desc.mModeE.clear();
  EXPECT_EQ(legacyPlanCacheKey(&trinary.desc), earlierVersionKey(&trinary.desc));
}

// The legacy key ignores operators and alignment; the full key must not.
TEST(PlanCacheKey, FullKeySeparatesOperators) {
  Reduction sum;
  Reduction max;
  sum();
  max();
  max.desc.mOpAC = MIRELO_OP_MAX;
  EXPECT_EQ(legacyPlanCacheKey(&sum.desc), legacyPlanCacheKey(&max.desc));
  EXPECT_NE(fullPlanCacheKey(&sum.desc, "quarn"), fullPlanCacheKey(&max.desc, "quarn"));

  Reduction sqrtA;
  sqrtA();
  sqrtA.desc.mOpA = MIRELO_OP_SQRT;
  EXPECT_NE(fullPlanCacheKey(&sum.desc, "quarn"), fullPlanCacheKey(&sqrtA.desc, "quarn"));

  Reduction aligned;
  aligned();
  aligned.a.mAlignmentRequirement = 256;
  EXPECT_NE(fullPlanCacheKey(&sum.desc, "quarn"), fullPlanCacheKey(&aligned.desc, "quarn"));
}

// The legacy key ignores tensor E; the full key must see its strides, labels and type.
TEST(PlanCacheKey, FullKeySeparatesTheTrinaryOutput) {
  TrinaryContraction packed, strided, renamed, wider;
  packed();
  strided();
  strided.e.mStrides = {6, 1};
  renamed();
  renamed.desc.mModeE = {'n', 'm'};
  wider();
  wider.e.mType = MIRELO_R_64F;
  EXPECT_EQ(legacyPlanCacheKey(&packed.desc), legacyPlanCacheKey(&strided.desc));
  for (TrinaryContraction* other : {&strided, &renamed, &wider})
    EXPECT_NE(fullPlanCacheKey(&packed.desc, "quarn"), fullPlanCacheKey(&other->desc, "quarn"));
}

// Plans of different backends must never share a line, and the full key
// must be a function of its inputs alone.
//
TEST(PlanCacheKey, FullKeySeparatesBackends) {
  Reduction reduction;
  mireloOperationDescriptor_t desc = reduction();
  EXPECT_NE(fullPlanCacheKey(desc, "quarn"), fullPlanCacheKey(desc, "quarn-jit"));
  EXPECT_NE(fullPlanCacheKey(desc, "quarn"), legacyPlanCacheKey(desc));
  EXPECT_EQ(fullPlanCacheKey(desc, "quarn"), fullPlanCacheKey(desc, "quarn"));
}
