// The device and host buffer helpers of the test support.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "common.hpp"
#include "nuv_resource.hpp"

namespace {

using mirelo::NuvResource;

TEST(MemoryLayoutText, NamesEachLayoutAndOtherForTheRest) {
  struct Case {
    uint32_t value;
    const char *text;
  };
  const Case cases[] = {{0, "MIRELO_MEMORY_LAYOUT_DEFAULT"},
                        {1, "MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR"},
                        {2, "MIRELO_MEMORY_LAYOUT_ROW_MAJOR"},
                        {3, "MIRELO_MEMORY_LAYOUT_OTHER"},
                        {4, "MIRELO_MEMORY_LAYOUT_OTHER"},
                        {0xFFFFFFFFu, "MIRELO_MEMORY_LAYOUT_OTHER"}};
  for (const Case &c : cases)
    EXPECT_EQ(mirelo::nuvMemoryLayoutToString(static_cast<mireloMemoryLayout_t>(c.value)),
              c.text)
        << c.value;
}

// Bytes through every copy direction, with a pattern that shows a shifted
// or truncated copy.
TEST(NuvResource, CopiesThroughEveryDirection) {
  constexpr int64_t kBytes = 1000;
  NuvResource::HostPtrT source = NuvResource::allocHost(kBytes);
  auto *sourceBytes = static_cast<unsigned char *>(source.get());
  for (int64_t i = 0; i < kBytes; ++i)
    sourceBytes[i] = static_cast<unsigned char>(i * 7 + 3);

  NuvResource::DevicePtrT first = NuvResource::allocDevice(kBytes);
  NuvResource::DevicePtrT second;
  NuvResource::reallocDevice(second, kBytes);
  ASSERT_NE(first.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
  NuvResource::HostPtrT staged;
  NuvResource::reallocHost(staged, kBytes);
  NuvResource::HostPtrT result = NuvResource::allocHost(kBytes);

  NuvResource::copyData(first, source, kBytes);
  NuvResource::copyData(second, first, kBytes);
  NuvResource::copyData(staged, second, kBytes);
  std::memset(result.get(), 0, kBytes);
  NuvResource::copyData(result, staged, kBytes);

  EXPECT_EQ(std::memcmp(result.get(), source.get(), kBytes), 0);
}

TEST(NuvResource, ReallocReplacesBothBuffersOfAPair) {
  NuvResource::DevicePtrT device;
  NuvResource::HostPtrT host;
  NuvResource::reallocDeviceHostPair(device, host, 64);
  ASSERT_NE(device.get(), nullptr);
  ASSERT_NE(host.get(), nullptr);
  // Replacing a live pair releases the old buffers first; the new ones are
  // usable at the new size.
  NuvResource::reallocDeviceHostPair(device, host, 4096);
  std::memset(host.get(), 0x5A, 4096);
  NuvResource::copyData(device, host, 4096);
  NuvResource::copyData(host, device, 4096);
  EXPECT_EQ(static_cast<unsigned char *>(host.get())[4095], 0x5A);
}

// Exactly the array-length error: a negative count turned into a huge size
// would fail too, but as a plain std::bad_alloc from the allocation.
TEST(NuvResource, NegativeHostByteCountIsRefused) {
  EXPECT_THROW(NuvResource::allocHost(-1), std::bad_array_new_length);
  EXPECT_THROW(NuvResource::allocHost(INT64_MIN), std::bad_array_new_length);
  NuvResource::HostPtrT host = NuvResource::allocHost(8);
  EXPECT_THROW(NuvResource::reallocHost(host, -8), std::bad_array_new_length);
  EXPECT_EQ(host.get(), nullptr)
      << "a refused reallocation keeps no buffer: the old one goes first";
}

using NuvResourceDeathTest = testing::Test;

// A negative count reaches no runtime call as a huge size: the process ends
// with the runtime's invalid-value line.
TEST_F(NuvResourceDeathTest, NegativeDeviceByteCountEndsTheProcess) {
  const char *pattern = "nuv error: '.*'\\(1\\) at .*nuv_resource\\.cpp:[0-9]+";
  EXPECT_EXIT(NuvResource::allocDevice(-1), testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(
      {
        NuvResource::DevicePtrT device = NuvResource::allocDevice(16);
        NuvResource::reallocDevice(device, INT64_MIN);
      },
      testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(
      {
        NuvResource::DevicePtrT device = NuvResource::allocDevice(16);
        NuvResource::HostPtrT host = NuvResource::allocHost(16);
        NuvResource::copyData(host, device, -16);
      },
      testing::ExitedWithCode(1), pattern);
}

// Zero is a size like any other: each device allocation and copy goes to
// the runtime, which grants it, each host allocation gives a buffer, and
// nothing ends the process. Run apart, so that a refusal shows as this
// test's failure with the fatal check's line.
TEST_F(NuvResourceDeathTest, ZeroBytesAreHandedToTheRuntimeAndSucceed) {
  EXPECT_EXIT(
      {
        NuvResource::DevicePtrT device = NuvResource::allocDevice(0);
        NuvResource::DevicePtrT otherDevice = NuvResource::allocDevice(16);
        NuvResource::reallocDevice(otherDevice, 0);
        NuvResource::HostPtrT host = NuvResource::allocHost(0);
        NuvResource::HostPtrT otherHost;
        NuvResource::reallocDeviceHostPair(device, otherHost, 0);
        NuvResource::copyData(device, host, 0);
        NuvResource::copyData(otherDevice, device, 0);
        NuvResource::copyData(otherHost, otherDevice, 0);
        NuvResource::copyData(host, otherHost, 0);
        std::exit(host != nullptr && otherHost != nullptr ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(NuvResourceDeathTest, RuntimeFailureEndsTheProcess) {
  EXPECT_EXIT(
      {
        NuvResource::DevicePtrT missing;
        NuvResource::HostPtrT host = NuvResource::allocHost(16);
        NuvResource::copyData(missing, host, 16);
      },
      testing::ExitedWithCode(1), "nuv error: '.*'\\([0-9]+\\) at .*nuv_resource\\.cpp:[0-9]+");
}

// A release that the runtime refuses ends the process from inside the
// owner's deleter, instead of being dropped.
TEST_F(NuvResourceDeathTest, RefusedReleaseEndsTheProcess) {
  EXPECT_EXIT(
      {
        int notDeviceMemory = 0;
        NuvResource::DevicePtrT foreign(&notDeviceMemory);
      },
      testing::ExitedWithCode(1), "nuv error: '.*'\\([0-9]+\\) at .*common\\.cpp:[0-9]+");
}

} // namespace
