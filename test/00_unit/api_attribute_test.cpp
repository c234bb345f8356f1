// The attribute calls of the library: operation-descriptor attributes,
// plan-preference attributes and the plan attribute. Each test works on a
// rank-3 permutation, a reduction to a rank-1 tensor and a default plan
// preference, so that the padding attributes, whose size follows the rank
// of the output, can be told apart from anything sized by the input.
// Buffers the library must fill start at values the right answer cannot
// have, so a call that reports success without writing fails.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirelo.h"

namespace {

// The fixture owns one handle, three tensor descriptors, two operation descriptors, a plan
// preference and, when a test makes one, a plan. Every member starts null, so TearDown can release
// exactly what SetUp reached before a failed assertion stopped it.
class AttributeTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS);

    // The library must keep its own copies: these arrays end with SetUp.
    const int64_t lensA[] = {2, 3, 4};
    // B lists A's lengths in the order of its modes c, a, b, that is 4, 2, 3, so each mode keeps
    // the same length on both sides of the permutation.
    const int64_t lensB[] = {4, 2, 3};
    // Mode labels are character codes. A and B share the same three labels in a different order.
    const int32_t modeA[] = {'a', 'b', 'c'};
    const int32_t modeB[] = {'c', 'a', 'b'};
    ASSERT_EQ(createDesc(mDescA, 3, lensA), MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(createDesc(mDescB, 3, lensB), MIRELO_STATUS_SUCCESS);
    // The permutation maps A onto B with the identity element operation and single-precision
    // compute. Its output is B, which has rank 3.
    ASSERT_EQ(mireloCreatePermutation(mHandle, &mPermutation, mDescA, modeA, MIRELO_OP_IDENTITY,
                                      mDescB, modeB, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);

    // D keeps only mode a, of length 2, so the reduction adds modes b and c away and its output
    // has rank 1.
    const int64_t lensD[] = {2};
    const int32_t modeD[] = {'a'};
    ASSERT_EQ(createDesc(mDescD, 1, lensD), MIRELO_STATUS_SUCCESS);
    // D is passed twice, as the descriptor that follows A and as the output, each time with mode
    // a.
    ASSERT_EQ(mireloCreateReduction(mHandle, &mReduction, mDescA, modeA, MIRELO_OP_IDENTITY,
                                    mDescD, modeD, MIRELO_OP_IDENTITY, mDescD, modeD,
                                    MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);

    ASSERT_EQ(mireloCreatePlanPreference(mHandle, &mPref, MIRELO_ALGO_DEFAULT,
                                         MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
  }

  // Objects are released before the ones they were built from: plan, preference, operation
  // descriptors, tensor descriptors, then the handle. Null members are skipped because SetUp or
  // the test may never have created them.
  void TearDown() override {
    if (mPlan != nullptr)
      mireloDestroyPlan(mPlan);
    if (mPref != nullptr)
      mireloDestroyPlanPreference(mPref);
    if (mReduction != nullptr)
      mireloDestroyOperationDescriptor(mReduction);
    if (mPermutation != nullptr)
      mireloDestroyOperationDescriptor(mPermutation);
    for (mireloTensorDescriptor_t desc : {mDescA, mDescB, mDescD})
      if (desc != nullptr)
        mireloDestroyTensorDescriptor(desc);
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  // Strides are passed as null, and every fixture tensor is single precision.
  mireloStatus_t createDesc(mireloTensorDescriptor_t& desc, uint32_t numModes,
                            const int64_t* lens) {
    return mireloCreateTensorDescriptor(mHandle, &desc, numModes, lens, nullptr, MIRELO_R_32F,
                                        0);
  }

  // These wrappers fill in the fixture's handle. Tests that need a null handle call the library
  // directly.
  mireloStatus_t set(mireloOperationDescriptor_t desc, mireloOperationDescriptorAttribute_t attr,
                     const void* buf, size_t size) {
    return mireloOperationDescriptorSetAttribute(mHandle, desc, attr, buf, size);
  }

  mireloStatus_t get(mireloOperationDescriptor_t desc, mireloOperationDescriptorAttribute_t attr,
                     void* buf, size_t size) {
    return mireloOperationDescriptorGetAttribute(mHandle, desc, attr, buf, size);
  }

  // Reads the four scalar attributes back; the scalar type of both fixture
  // descriptors is single precision.
  void expectScalarAttributes(mireloOperationDescriptor_t desc, uint32_t tag, float flops,
                              float movedBytes) {
    // Each preset differs from the expected value. ~tag flips every bit, the scalar type starts as
    // double precision, and flops and bytes start negative, so an output the library leaves
    // unwritten cannot pass.
    uint32_t gotTag = ~tag;
    mireloDataType_t gotScalarType = MIRELO_R_64F;
    float gotFlops = -1.0f;
    float gotMovedBytes = -1.0f;
    EXPECT_EQ(get(desc, MIRELO_OPERATION_DESCRIPTOR_TAG, &gotTag, sizeof(gotTag)),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(gotTag, tag);
    EXPECT_EQ(get(desc, MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE, &gotScalarType,
                  sizeof(gotScalarType)),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(gotScalarType, MIRELO_R_32F);
    EXPECT_EQ(get(desc, MIRELO_OPERATION_DESCRIPTOR_FLOPS, &gotFlops, sizeof(gotFlops)),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(gotFlops, flops);
    EXPECT_EQ(get(desc, MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES, &gotMovedBytes,
                  sizeof(gotMovedBytes)),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(gotMovedBytes, movedBytes);
  }

  // One padding entry per output mode, each preset to 99 so that an entry
  // the library leaves unwritten shows.
  std::vector<uint32_t> getPadding(mireloOperationDescriptor_t desc,
                                   mireloOperationDescriptorAttribute_t attr, size_t numModes) {
    std::vector<uint32_t> padding(numModes, 99);
    // The byte size is numModes times four, the size that the tests below tie to the output rank.
    EXPECT_EQ(get(desc, attr, padding.data(), padding.size() * sizeof(uint32_t)),
              MIRELO_STATUS_SUCCESS);
    return padding;
  }

  mireloHandle_t mHandle = nullptr;
  mireloTensorDescriptor_t mDescA = nullptr;
  mireloTensorDescriptor_t mDescB = nullptr;
  mireloTensorDescriptor_t mDescD = nullptr;
  mireloOperationDescriptor_t mPermutation = nullptr;
  mireloOperationDescriptor_t mReduction = nullptr;
  mireloPlanPreference_t mPref = nullptr;
  mireloPlan_t mPlan = nullptr;
};

// Sets three scalar attributes on the permutation and reads all four back. The scalar type is read
// too, although it was never set.
TEST_F(AttributeTest, OperationDescriptorScalarAttributesRoundTrip) {
  const uint32_t tag = 7;
  const float flops = 1.5f;
  const float movedBytes = 2.5f;
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_TAG, &tag, sizeof(tag)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_FLOPS, &flops, sizeof(flops)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES, &movedBytes,
                sizeof(movedBytes)),
            MIRELO_STATUS_SUCCESS);
  expectScalarAttributes(mPermutation, tag, flops, movedBytes);
}

// A null operation descriptor or a null handle is expected to answer not initialized. A null
// buffer with valid objects is expected to answer invalid value.
TEST_F(AttributeTest, OperationDescriptorNullArgumentsAreRejected) {
  uint32_t tag = 0;
  EXPECT_EQ(set(nullptr, MIRELO_OPERATION_DESCRIPTOR_TAG, &tag, sizeof(tag)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(get(nullptr, MIRELO_OPERATION_DESCRIPTOR_TAG, &tag, sizeof(tag)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloOperationDescriptorSetAttribute(nullptr, mPermutation,
                                                  MIRELO_OPERATION_DESCRIPTOR_TAG, &tag,
                                                  sizeof(tag)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloOperationDescriptorGetAttribute(nullptr, mPermutation,
                                                  MIRELO_OPERATION_DESCRIPTOR_TAG, &tag,
                                                  sizeof(tag)),
            MIRELO_STATUS_NOT_INITIALIZED);

  // A null buffer is refused even with the attribute's right size: 12 bytes
  // are one entry per mode of the permutation's rank-3 output.
  for (mireloOperationDescriptorAttribute_t attr :
       {MIRELO_OPERATION_DESCRIPTOR_TAG, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT,
        MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE}) {
    // The tag and the padding value take four bytes each.
    const size_t size = attr == MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT ? 12 : 4;
    EXPECT_EQ(set(mPermutation, attr, nullptr, size), MIRELO_STATUS_INVALID_VALUE)
        << "attribute " << attr;
    EXPECT_EQ(get(mPermutation, attr, nullptr, size), MIRELO_STATUS_INVALID_VALUE)
        << "attribute " << attr;
  }
}

// The attribute is judged before the buffer: an unknown one is not
// supported whatever buffer comes with it, a null one included.
TEST_F(AttributeTest, OperationDescriptorUnknownAttributeIsNotSupported) {
  const auto unknown = static_cast<mireloOperationDescriptorAttribute_t>(64);
  uint32_t value = 0;
  struct Case {
    const char* name;
    bool write;
    uint32_t* buffer;
  };
  const Case cases[] = {
      {"set", true, &value},
      {"get", false, &value},
      {"set with a null buffer", true, nullptr},
      {"get with a null buffer", false, nullptr},
  };
  // Each case is checked on its own, so a failure names the case and the status string.
  for (const Case& c : cases) {
    const mireloStatus_t status = c.write ? set(mPermutation, unknown, c.buffer, sizeof(value))
                                          : get(mPermutation, unknown, c.buffer, sizeof(value));
    EXPECT_EQ(status, MIRELO_STATUS_NOT_SUPPORTED)
        << c.name << ": got " << mireloGetErrorString(status);
  }
}

// Sizes 0, 2 and 8 are refused for the four-byte tag in both directions, and an eight-byte padding
// value is refused as well.
TEST_F(AttributeTest, OperationDescriptorWrongSizeIsRejected) {
  // 7 in the low word: a library that took the first four of eight bytes
  // would store a tag of 7.
  const uint64_t wide = 0x200000007;
  for (size_t size : {size_t{0}, size_t{2}, size_t{8}}) {
    EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_TAG, &wide, size),
              MIRELO_STATUS_INVALID_VALUE)
        << "size " << size;
    uint64_t readBack = 0;
    EXPECT_EQ(get(mPermutation, MIRELO_OPERATION_DESCRIPTOR_TAG, &readBack, size),
              MIRELO_STATUS_INVALID_VALUE)
        << "size " << size;
  }
  const double wideValue = 0.25;
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE, &wideValue,
                sizeof(wideValue)),
            MIRELO_STATUS_INVALID_VALUE);
  // A zero tag and zero flops and moved bytes show that no refused set stored anything.
  expectScalarAttributes(mPermutation, 0, 0.0f, 0.0f);
}

// A padding buffer must hold exactly one entry per output mode: three for the permutation and one
// for the reduction.
TEST_F(AttributeTest, OperationDescriptorPaddingSizeFollowsOutputRank) {
  const uint32_t padding[] = {1, 2, 3, 4};
  for (mireloOperationDescriptorAttribute_t attr :
       {MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT}) {
    // The permutation's output has three modes; none of these counts is 3.
    for (size_t modes : {1u, 2u, 4u}) {
      EXPECT_EQ(set(mPermutation, attr, padding, modes * sizeof(uint32_t)),
                MIRELO_STATUS_INVALID_VALUE)
          << "attribute " << attr << ", modes " << modes;
    }
    // Three entries fit the reduction's input, not its rank-1 output.
    EXPECT_EQ(set(mReduction, attr, padding, 3 * sizeof(uint32_t)), MIRELO_STATUS_INVALID_VALUE)
        << "attribute " << attr;
    // After the refusals, reads still answer zeros at the output's length: three entries for the
    // permutation and one for the reduction.
    EXPECT_EQ(getPadding(mPermutation, attr, 3), (std::vector<uint32_t>{0u, 0u, 0u}));
    EXPECT_EQ(getPadding(mReduction, attr, 1), (std::vector<uint32_t>{0u}));
  }
}

// Sets every operation-descriptor attribute on the permutation and reads each one back. It then
// checks that the reduction, a separate descriptor, still holds its defaults.
TEST_F(AttributeTest, OperationDescriptorPaddingRoundTrips) {
  const uint32_t tag = 5;
  const float flops = 3.0f;
  const float movedBytes = 4.0f;
  ASSERT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_TAG, &tag, sizeof(tag)),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_FLOPS, &flops, sizeof(flops)),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES, &movedBytes,
                sizeof(movedBytes)),
            MIRELO_STATUS_SUCCESS);

  const uint32_t left[] = {1, 2, 3};
  const uint32_t right[] = {4, 5, 6};
  const float value = 0.5f;
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, left, sizeof(left)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT, right, sizeof(right)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(set(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE, &value, sizeof(value)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(getPadding(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, 3),
            (std::vector<uint32_t>{1u, 2u, 3u}));
  EXPECT_EQ(getPadding(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT, 3),
            (std::vector<uint32_t>{4u, 5u, 6u}));
  float gotValue = -1.0f;
  EXPECT_EQ(get(mPermutation, MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE, &gotValue,
                sizeof(gotValue)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(gotValue, value);
  expectScalarAttributes(mPermutation, tag, flops, movedBytes);

  // Nothing set on the permutation shows on the reduction.
  EXPECT_EQ(getPadding(mReduction, MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT, 1),
            (std::vector<uint32_t>{0u}));
  expectScalarAttributes(mReduction, 0, 0.0f, 0.0f);
}

// The reduction's padding value was never set, so reading it into a buffer preset to -1 must
// answer 0.
TEST_F(AttributeTest, OperationDescriptorPaddingValueDefaultsToZero) {
  float got = -1.0f;
  EXPECT_EQ(get(mReduction, MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE, &got, sizeof(got)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(got, 0.0f);
}

// Each preference attribute accepts one valid value of its own size. The preference must still
// serve to create a plan with a workspace limit of 0.
TEST_F(AttributeTest, PlanPreferenceAttributesOfTheirSizeAreSet) {
  const mireloAutotuneMode_t autotune = MIRELO_AUTOTUNE_MODE_INCREMENTAL;
  const mireloCacheMode_t cache = MIRELO_CACHE_MODE_NONE;
  const int32_t count = 4;
  const mireloAlgo_t algo = MIRELO_ALGO_DEFAULT;
  const int32_t rank = 0;
  const mireloJitMode_t jit = MIRELO_JIT_MODE_NONE;
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_AUTOTUNE_MODE,
                                             &autotune, sizeof(autotune)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
                                             &cache, sizeof(cache)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(
                mHandle, mPref, MIRELO_PLAN_PREFERENCE_INCREMENTAL_COUNT, &count, sizeof(count)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_ALGO, &algo,
                                             sizeof(algo)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_KERNEL_RANK,
                                             &rank, sizeof(rank)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_JIT, &jit,
                                             sizeof(jit)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloCreatePlan(mHandle, &mPlan, mPermutation, mPref, 0), MIRELO_STATUS_SUCCESS);
}

// A null handle or preference is expected to answer not initialized, a null buffer invalid value,
// and an unknown attribute not supported.
TEST_F(AttributeTest, PlanPreferenceInvalidArgumentsAreRejected) {
  const mireloCacheMode_t cache = MIRELO_CACHE_MODE_NONE;
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(nullptr, mPref, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
                                             &cache, sizeof(cache)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, nullptr, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
                                             &cache, sizeof(cache)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
                                             nullptr, sizeof(cache)),
            MIRELO_STATUS_INVALID_VALUE);
  const auto unknown = static_cast<mireloPlanPreferenceAttribute_t>(64);
  EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, unknown, &cache, sizeof(cache)),
            MIRELO_STATUS_NOT_SUPPORTED);

  // Zeros are valid four-byte values of several attributes: the refusals
  // below rest on the size alone.
  const uint8_t wide[32] = {};
  // Every preference attribute refuses 0, 2, 8 and 32 bytes, whether shorter or longer than its
  // four.
  for (mireloPlanPreferenceAttribute_t attr :
       {MIRELO_PLAN_PREFERENCE_AUTOTUNE_MODE, MIRELO_PLAN_PREFERENCE_CACHE_MODE,
        MIRELO_PLAN_PREFERENCE_INCREMENTAL_COUNT, MIRELO_PLAN_PREFERENCE_ALGO,
        MIRELO_PLAN_PREFERENCE_KERNEL_RANK, MIRELO_PLAN_PREFERENCE_JIT}) {
    for (size_t size : {size_t{0}, size_t{2}, size_t{8}, size_t{32}}) {
      EXPECT_EQ(mireloPlanPreferenceSetAttribute(mHandle, mPref, attr, wide, size),
                MIRELO_STATUS_INVALID_VALUE)
          << "attribute " << attr << ", size " << size;
    }
  }
}

// Creates a plan on the permutation with a 1024-byte workspace limit and expects the required
// workspace not to exceed that limit.
TEST_F(AttributeTest, PlanAttributeChecksBufferAndSize) {
  const uint64_t workspaceSizeLimit = 1024;
  ASSERT_EQ(mireloCreatePlan(mHandle, &mPlan, mPermutation, mPref, workspaceSizeLimit),
            MIRELO_STATUS_SUCCESS);
  // UINT64_MAX exceeds the limit, so a success that wrote nothing fails the check below.
  uint64_t workspace = UINT64_MAX;
  EXPECT_EQ(mireloPlanGetAttribute(mHandle, mPlan, MIRELO_PLAN_REQUIRED_WORKSPACE, &workspace,
                                   sizeof(workspace)),
            MIRELO_STATUS_SUCCESS);
  EXPECT_LE(workspace, workspaceSizeLimit);
  EXPECT_EQ(mireloPlanGetAttribute(nullptr, mPlan, MIRELO_PLAN_REQUIRED_WORKSPACE, &workspace,
                                   sizeof(workspace)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPlanGetAttribute(mHandle, nullptr, MIRELO_PLAN_REQUIRED_WORKSPACE, &workspace,
                                   sizeof(workspace)),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPlanGetAttribute(mHandle, mPlan, MIRELO_PLAN_REQUIRED_WORKSPACE, nullptr,
                                   sizeof(workspace)),
            MIRELO_STATUS_INVALID_VALUE);

  // One buffer for all three refused sizes: a write by any of them shows.
  uint64_t wide[2] = {7, 7};
  // Sizes 0, 4 and 16 miss the eight-byte attribute in three ways: empty, half and double.
  for (size_t size : {size_t{0}, size_t{4}, size_t{16}}) {
    EXPECT_EQ(mireloPlanGetAttribute(mHandle, mPlan, MIRELO_PLAN_REQUIRED_WORKSPACE, wide, size),
              MIRELO_STATUS_INVALID_VALUE)
        << "size " << size;
  }
  // Both words still hold 7, which shows that no refused call wrote anything, either within the
  // eight bytes or past them.
  EXPECT_EQ(wide[0], 7u);
  EXPECT_EQ(wide[1], 7u);

  const auto unknown = static_cast<mireloPlanAttribute_t>(64);
  EXPECT_EQ(mireloPlanGetAttribute(mHandle, mPlan, unknown, &workspace, sizeof(workspace)),
            MIRELO_STATUS_NOT_SUPPORTED);
}

} // namespace
