// The library-object owner, the packed strides and the device buffer of the
// API test helpers: what they record and release, and that a failing set-up
// call ends the process naming the helper.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "api_test_helpers.hpp"

namespace {

using mirelo_test::ApiObjects;
using mirelo_test::DeviceBuffer;
using mirelo_test::packedStrides;
using mirelo_test::ScopedEnvironmentVariable;

TEST(PackedStrides, FirstModeFastest) {
  const struct {
    std::vector<int64_t> lens;
    std::vector<int64_t> strides;
  } cases[] = {{{}, {}},
               {{8}, {1}},
               {{8, 5}, {1, 8}},
               {{6, 8}, {1, 6}},
               {{2, 3, 4}, {1, 2, 6}},
               {{3, 1, 4}, {1, 3, 3}}};
  for (const auto &c : cases)
    EXPECT_EQ(packedStrides(c.lens), c.strides) << c.lens.size() << " modes";
}

// A transposition of A(m, n) into B(n, m) through `api`.
mireloOperationDescriptor_t permutation(ApiObjects &api) {
  const int32_t mn[] = {'m', 'n'}, nm[] = {'n', 'm'};
  mireloTensorDescriptor_t a = api.tensor({4, 3}, {}, MIRELO_R_32F);
  mireloTensorDescriptor_t b = api.tensor({3, 4}, packedStrides({3, 4}), MIRELO_R_32F);
  mireloOperationDescriptor_t op = nullptr;
  EXPECT_EQ(mireloCreatePermutation(api.handle, &op, a, mn, MIRELO_OP_IDENTITY, b, nm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  return api.keep(op);
}

TEST(ApiObjects, RecordsWhatItMadeAndNothingElse) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  ApiObjects api;
  ASSERT_NE(api.handle, nullptr);
  EXPECT_EQ(api.keep(nullptr), nullptr);
  EXPECT_TRUE(api.operations.empty());

  mireloOperationDescriptor_t op = permutation(api);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(api.tensors.size(), 2u);
  EXPECT_EQ(api.operations, std::vector<mireloOperationDescriptor_t>{op});

  mireloPlan_t plan = nullptr;
  ASSERT_EQ(api.plan(op, plan, 0), MIRELO_STATUS_SUCCESS);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(api.plans, std::vector<mireloPlan_t>{plan});
  uint64_t size = 7;
  EXPECT_EQ(api.estimate(op, size, MIRELO_WORKSPACE_DEFAULT), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(size, 0u);

  // A refused plan leaves the caller's variable null and records nothing;
  // the earlier plan stays recorded. A refused estimate leaves 0.
  ScopedEnvironmentVariable invalid("MIRELO_BACKEND", "nonesuch");
  mireloPlan_t refused = plan;
  EXPECT_EQ(api.plan(op, refused, 0), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(api.plans, std::vector<mireloPlan_t>{plan});
  size = 7;
  EXPECT_EQ(api.estimate(op, size, MIRELO_WORKSPACE_DEFAULT), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(size, 0u);
}

TEST(ApiObjects, ReleasesEverythingItRecorded) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  mireloHandle_t handle = nullptr;
  mireloPlan_t plan = nullptr;
  std::vector<mireloOperationDescriptor_t> operations;
  std::vector<mireloTensorDescriptor_t> tensors;
  {
    ApiObjects api;
    handle = api.handle;
    mireloOperationDescriptor_t first = permutation(api);
    ASSERT_EQ(api.plan(first, plan, 0), MIRELO_STATUS_SUCCESS);
    // A descriptor kept after the plan was made.
    permutation(api);
    operations = api.operations;
    tensors = api.tensors;
  }
  // Each object was released once: a second release is refused.
  EXPECT_EQ(mireloDestroyPlan(plan), MIRELO_STATUS_INVALID_VALUE);
  for (mireloOperationDescriptor_t op : operations)
    EXPECT_EQ(mireloDestroyOperationDescriptor(op), MIRELO_STATUS_INVALID_VALUE);
  for (mireloTensorDescriptor_t desc : tensors)
    EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_NOT_INITIALIZED);
}

using ApiObjectsDeathTest = testing::Test;

TEST_F(ApiObjectsDeathTest, AFailingSetUpCallEndsTheProcess) {
  EXPECT_EXIT(
      {
        ApiObjects api;
        api.tensor({0}, {}, MIRELO_R_32F);
      },
      testing::ExitedWithCode(1), "Mirelo error: '.*'\\(7\\) at .*api_objects\\.hpp:[0-9]+");
}

TEST(DeviceBuffer, ReadsBackWhatItWasMadeFrom) {
  const std::vector<float> values = {-1.5f, 0.0f, -0.0f, 2.25f, 3e38f};
  DeviceBuffer<float> buffer(values);
  EXPECT_EQ(buffer.count, values.size());
  const std::vector<float> first = buffer.read();
  EXPECT_EQ(first, values);
  EXPECT_TRUE(std::signbit(first[2]));
  EXPECT_EQ(buffer.read(), values) << "a read changed the buffer";

  DeviceBuffer<float> empty(std::vector<float>{});
  EXPECT_EQ(empty.count, 0u);
  EXPECT_TRUE(empty.read().empty());
}

// A longer host vector gives its first `count` elements; its tail would
// run past the end of the device memory.
TEST(DeviceBuffer, WriteUploadsExactlyItsOwnCount) {
  DeviceBuffer<float> buffer(std::vector<float>{1.0f, 2.0f, 3.0f});
  buffer.write({-4.5f, 5.25f, -0.0f, 7.0f, 8.0f});
  const std::vector<float> written = buffer.read();
  EXPECT_EQ(written, (std::vector<float>{-4.5f, 5.25f, -0.0f}));
  EXPECT_TRUE(std::signbit(written[2]));
}

TEST(DeviceBuffer, ResetThroughItsOwnerFreesAtOnce) {
  auto buffer = std::make_unique<DeviceBuffer<float>>(std::vector<float>(4, 1.0f));
  void *ptr = buffer->ptr;
  buffer.reset();
  EXPECT_EQ(nuvFree(ptr), nuvErrorInvalidDevicePointer) << "the memory was still allocated";
}

using DeviceBufferDeathTest = testing::Test;

TEST_F(DeviceBufferDeathTest, AFailingCopyEndsTheProcess) {
  EXPECT_EXIT(
      {
        DeviceBuffer<float> buffer(std::vector<float>(4, 1.0f));
        nuvFree(buffer.ptr);
        buffer.read();
      },
      testing::ExitedWithCode(1), "nuv error: '.*'\\([0-9]+\\) at .*device_buffer\\.hpp:[0-9]+");
}

// A shorter host vector is refused by name before anything is read past
// its end.
TEST_F(DeviceBufferDeathTest, WriteRefusesAShorterHostVector) {
  EXPECT_EXIT(
      {
        DeviceBuffer<float> buffer(std::vector<float>(4, 1.0f));
        buffer.write(std::vector<float>{1.0f, 2.0f, 3.0f});
      },
      testing::ExitedWithCode(1),
      "DeviceBuffer::write: the host vector holds 3 elements, the buffer 4\n");
}

} // namespace
