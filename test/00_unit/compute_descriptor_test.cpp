// Which compute descriptors each of the six operation creators accepts and
// with which status it refuses the others. Every creator is called once per
// case over small single-precision tensors whose operands, modes and
// operators are all valid, so the outcome rests on the compute descriptor
// alone; a creator must hand out an operation descriptor exactly when it
// accepts, and leave the caller's variable alone when it refuses.
//
// Three case lists:
//   ScalarType   single precision, accepted;
//   Unsupported  the four integer descriptors, refused as not supported;
//   Invalid      no descriptor, and a value that names none, refused as
//                invalid values.
// The other floating-point descriptors stand in no list: which data types
// each of them computes is not what this program checks.
//
// Nothing is planned or executed, and no device memory is used.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mirelo.h"

namespace {

// Mode labels; each mode has one extent throughout: m 3, k 4, n 5, p 6.
const int32_t mMode = 'm';
const int32_t nMode = 'n';
const int32_t kMode = 'k';
const int32_t pMode = 'p';
// The alignment requirement of every tensor, in bytes.
const uint32_t alignment = 4;

// A value that names no compute descriptor.
const mireloComputeDescriptor_t unknownComputeDesc = static_cast<mireloComputeDescriptor_t>(2);

// One case: the descriptor handed to the creator under test and the status
// that every creator must answer it with. A plain record: googletest copies
// it into every instance, and the instances are named by computeDescName
// below, not by printing the record.
struct ComputeDescriptorCase {
  mireloComputeDescriptor_t descCompute;
  mireloStatus_t expected;
};

void PrintTo(const ComputeDescriptorCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.descCompute) << " expecting "
      << testing::PrintToString(c.expected);
}

// Names a case after its descriptor, never after its position, so a case
// keeps its name wherever it stands in a list. Every descriptor without a
// name of its own is "Unknown": the other five floating-point descriptors
// as well as values that name none. Names consist of letters, digits and
// underscores and are distinct within each list, as googletest requires;
// a list may hold only one case named "Unknown".
std::string computeDescName(mireloComputeDescriptor_t descCompute) {
  switch (descCompute) {
  case MIRELO_COMPUTE_DESC_32F:
    return "COMPUTE_DESC_32F";
  case MIRELO_COMPUTE_DESC_NONE:
    return "COMPUTE_DESC_NONE";
  case MIRELO_COMPUTE_DESC_8U:
    return "COMPUTE_DESC_8U";
  case MIRELO_COMPUTE_DESC_8I:
    return "COMPUTE_DESC_8I";
  case MIRELO_COMPUTE_DESC_32U:
    return "COMPUTE_DESC_32U";
  case MIRELO_COMPUTE_DESC_32I:
    return "COMPUTE_DESC_32I";
  default:
    return "Unknown";
  }
}

// The problem m = 3, k = 4, n = 5, p = 6: six packed single-precision
// tensors over one handle, enough for every operation kind. Each mode has
// the same extent wherever it occurs.
//
// Every instance gets a fresh fixture: its own handle and tensors, made in
// SetUp and released in TearDown, also after a failure or a skip, so that
// no descriptor made under one case reaches another.
class ComputeDescriptorTest : public testing::TestWithParam<ComputeDescriptorCase> {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);
    struct Tensor {
      mireloTensorDescriptor_t* desc;
      uint32_t rank;
      const int64_t* lengths;
    };
    const Tensor tensors[] = {
        {&mMK, 2, mLensMK},
        {&mKN, 2, mLensKN},
        {&mMN, 2, mLensMN},
        {&mNP, 2, mLensNP},
        {&mMP, 2, mLensMP},
        {&mM, 1, mLensM},
    };
    // The first refusal ends SetUp: the later descriptors stay null, and
    // TearDown releases only what exists.
    for (const auto& [desc, rank, lengths] : tensors) {
      ASSERT_EQ(mireloCreateTensorDescriptor(
                    mHandle, desc, rank, lengths, nullptr, MIRELO_R_32F, alignment),
                MIRELO_STATUS_SUCCESS);
    }
  }

  // Releases in reverse order of creation, each object only when it exists;
  // a failed destroy call is no failure of the test.
  void TearDown() override {
    if (mOpDesc != nullptr)
      mireloDestroyOperationDescriptor(mOpDesc);
    for (mireloTensorDescriptor_t desc : {mM, mMP, mNP, mMN, mKN, mMK})
      if (desc != nullptr)
        mireloDestroyTensorDescriptor(desc);
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // The compute descriptor of the running case.
  mireloComputeDescriptor_t computeDesc() const { return GetParam().descCompute; }

  // The status must be the case's, and a descriptor must exist exactly
  // when the case expects success; both are judged even when the first
  // check failed.
  void checkCreate(mireloStatus_t status) {
    EXPECT_EQ(status, GetParam().expected);
    if (GetParam().expected == MIRELO_STATUS_SUCCESS) {
      EXPECT_NE(mOpDesc, nullptr);
    } else {
      EXPECT_EQ(mOpDesc, nullptr);
    }
  }

  mireloHandle_t mHandle = nullptr;
  // A of both contractions.
  mireloTensorDescriptor_t mMK = nullptr;
  // B of both contractions.
  mireloTensorDescriptor_t mKN = nullptr;
  // C and D of the contraction, every tensor of the permutation and of the
  // elementwise operations, A of the reduction.
  mireloTensorDescriptor_t mMN = nullptr;
  // C of the trinary contraction.
  mireloTensorDescriptor_t mNP = nullptr;
  // D and E of the trinary contraction.
  mireloTensorDescriptor_t mMP = nullptr;
  // C and D of the reduction.
  mireloTensorDescriptor_t mM = nullptr;
  // What the one creator call of a test writes; null until then.
  mireloOperationDescriptor_t mOpDesc = nullptr;

  // Extents and modes, in the same order per tensor.
  const int64_t mLensMK[2] = {3, 4};
  const int64_t mLensKN[2] = {4, 5};
  const int64_t mLensMN[2] = {3, 5};
  const int64_t mLensNP[2] = {5, 6};
  const int64_t mLensMP[2] = {3, 6};
  const int64_t mLensM[1] = {3};

  const int32_t mModesMK[2] = {mMode, kMode};
  const int32_t mModesKN[2] = {kMode, nMode};
  const int32_t mModesMN[2] = {mMode, nMode};
  const int32_t mModesNP[2] = {nMode, pMode};
  const int32_t mModesMP[2] = {mMode, pMode};
  const int32_t mModesM[1] = {mMode};
};

// D(m, n) from A(m, k) and B(k, n), with C the same descriptor as D.
TEST_P(ComputeDescriptorTest, CreateContraction) {
  const mireloStatus_t status =
      mireloCreateContraction(mHandle, &mOpDesc,
                              mMK, mModesMK, MIRELO_OP_IDENTITY, // A
                              mKN, mModesKN, MIRELO_OP_IDENTITY, // B
                              mMN, mModesMN, MIRELO_OP_IDENTITY, // C
                              mMN, mModesMN,                     // D
                              computeDesc());
  // Only a device without single-precision contractions may refuse the
  // accepted descriptor, and only with an architecture mismatch; under a
  // case that expects a refusal that status is a failure like any other.
  if (GetParam().expected == MIRELO_STATUS_SUCCESS &&
      status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "No FP32 contraction support on this device";
  }
  checkCreate(status);
}

// E(m, p) from A(m, k), B(k, n) and C(n, p), with D the same descriptor as
// E. The product of A and B runs over (m, n): each contracted mode, k and
// n, appears in exactly two of the three factors, so the creator has no
// reason to refuse the problem but its compute descriptor. The skip follows
// the bilinear contraction's rule.
TEST_P(ComputeDescriptorTest, CreateContractionTrinary) {
  const mireloStatus_t status =
      mireloCreateContractionTrinary(mHandle, &mOpDesc,
                                     mMK, mModesMK, MIRELO_OP_IDENTITY, // A
                                     mKN, mModesKN, MIRELO_OP_IDENTITY, // B
                                     mNP, mModesNP, MIRELO_OP_IDENTITY, // C
                                     mMP, mModesMP, MIRELO_OP_IDENTITY, // D
                                     mMP, mModesMP,                     // E
                                     computeDesc());
  if (GetParam().expected == MIRELO_STATUS_SUCCESS &&
      status == MIRELO_STATUS_ARCH_MISMATCH) {
    GTEST_SKIP() << "No FP32 contraction support on this device";
  }
  checkCreate(status);
}

// The remaining kinds take no skip at all. They run on every device: the
// emulated one and any real one compute single precision in permutations,
// elementwise operations and reductions, so none of their statuses is a
// skip, and an architecture mismatch from them fails like any other
// status, under every case list.
//
// Each of them puts one descriptor and mode array in several slots, which
// the library must accept as it accepts distinct descriptors.
//
// The permutation maps the (m, n) tensor onto itself.
TEST_P(ComputeDescriptorTest, CreatePermutation) {
  checkCreate(mireloCreatePermutation(mHandle, &mOpDesc, mMN, mModesMN, MIRELO_OP_IDENTITY, mMN,
                                      mModesMN, computeDesc()));
}

// A, C and D are the one (m, n) tensor; the operands are added.
TEST_P(ComputeDescriptorTest, CreateElementwiseBinary) {
  checkCreate(mireloCreateElementwiseBinary(mHandle, &mOpDesc,
                                            mMN, mModesMN, MIRELO_OP_IDENTITY, // A
                                            mMN, mModesMN, MIRELO_OP_IDENTITY, // C
                                            mMN, mModesMN,                     // D
                                            MIRELO_OP_ADD,                     // opAC
                                            computeDesc()));
}

// A, B, C and D are the one (m, n) tensor. Both combining operators add,
// so that no combining slot can be what a creator refuses: a refusal here
// can come from the compute descriptor alone. The same holds for the
// reduce operator of the reduction below, and for the identity in every
// operand slot of every test: each operator is valid for every compute
// descriptor the creators accept, so the operators never decide a case
// either.
TEST_P(ComputeDescriptorTest, CreateElementwiseTrinary) {
  checkCreate(mireloCreateElementwiseTrinary(mHandle, &mOpDesc,
                                             mMN, mModesMN, MIRELO_OP_IDENTITY, // A
                                             mMN, mModesMN, MIRELO_OP_IDENTITY, // B
                                             mMN, mModesMN, MIRELO_OP_IDENTITY, // C
                                             mMN, mModesMN,                     // D
                                             MIRELO_OP_ADD,                     // opAB
                                             MIRELO_OP_ADD,                     // opABC
                                             computeDesc()));
}

// Mode n of A(m, n) is reduced away into the rank-1 D(m). C is the same
// descriptor and mode array as D, since the addend of a reduction has the
// output's modes.
//
// No size or rank decides a case either: m = 3 and n = 5 lie far below any
// limit, and ranks 1 and 2 lie within every kernel's range.
// Plans are not made: a compute descriptor that creation accepts but
// planning would refuse still passes here, because the program judges
// creation only.
TEST_P(ComputeDescriptorTest, CreateReduction) {
  checkCreate(mireloCreateReduction(mHandle, &mOpDesc,
                                    mMN, mModesMN, MIRELO_OP_IDENTITY, // A
                                    mM, mModesM, MIRELO_OP_IDENTITY,   // C
                                    mM, mModesM,                       // D
                                    MIRELO_OP_ADD,                     // opReduce
                                    computeDesc()));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ScalarType, ComputeDescriptorTest,
                         testing::Values(ComputeDescriptorCase{MIRELO_COMPUTE_DESC_32F,
                                                               MIRELO_STATUS_SUCCESS}),
                         [](const testing::TestParamInfo<ComputeDescriptorCase>& info) {
                           return computeDescName(info.param.descCompute);
                         });

INSTANTIATE_TEST_SUITE_P(
    Unsupported, ComputeDescriptorTest,
    testing::Values(ComputeDescriptorCase{MIRELO_COMPUTE_DESC_8U, MIRELO_STATUS_NOT_SUPPORTED},
                    ComputeDescriptorCase{MIRELO_COMPUTE_DESC_8I, MIRELO_STATUS_NOT_SUPPORTED},
                    ComputeDescriptorCase{MIRELO_COMPUTE_DESC_32U, MIRELO_STATUS_NOT_SUPPORTED},
                    ComputeDescriptorCase{MIRELO_COMPUTE_DESC_32I, MIRELO_STATUS_NOT_SUPPORTED}),
    [](const testing::TestParamInfo<ComputeDescriptorCase>& info) {
      return computeDescName(info.param.descCompute);
    });

INSTANTIATE_TEST_SUITE_P(
    Invalid, ComputeDescriptorTest,
    testing::Values(ComputeDescriptorCase{MIRELO_COMPUTE_DESC_NONE, MIRELO_STATUS_INVALID_VALUE},
                    ComputeDescriptorCase{unknownComputeDesc, MIRELO_STATUS_INVALID_VALUE}),
    [](const testing::TestParamInfo<ComputeDescriptorCase>& info) {
      return computeDescName(info.param.descCompute);
    });
