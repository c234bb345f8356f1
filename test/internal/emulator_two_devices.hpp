// The fixture of emulator tests that select devices by ordinal.
#ifndef MIRELO_TEST_EMULATOR_TWO_DEVICES_HPP
#define MIRELO_TEST_EMULATOR_TWO_DEVICES_HPP

#include <cstdlib>

#include <gtest/gtest.h>

#include "nuv_runtime.h"

// Runs on the emulator's default two devices, starting and ending on device
// 0, and skips when a visibility list narrows them: the runtime reads that
// list once per process, so no test can widen it again.
class EmulatorTwoDevicesTest : public testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("NUV_VISIBLE_DEVICES") != nullptr ||
        std::getenv("KOLT_VISIBLE_DEVICES") != nullptr)
      GTEST_SKIP() << "Needs the emulator's default two devices";
    ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
  }
  void TearDown() override { nuvSetDevice(0); }
};

#endif // MIRELO_TEST_EMULATOR_TWO_DEVICES_HPP
