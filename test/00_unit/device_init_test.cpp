// How the library binds a handle to a GPU device, and how it behaves in a
// process that sees no device at all.
//
// The program has a main of its own: it parses no test options and makes
// no device check, so that it reaches its tests even without a GPU. One
// test starts the program again through the shell with every device
// hidden; a process of this program is that no-device child exactly when
// kNoDeviceChildEnv is present in its environment, whatever its value.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

const char* const kNoDeviceChildEnv = "MIRELO_DEVICE_INIT_TEST_NO_DEVICE_CHILD";
const mireloStatus_t kDeviceMismatch = MIRELO_STATUS_ARCH_MISMATCH;

// No valid object: shows whether a failing mireloCreate wrote its output.
const mireloHandle_t kSentinelHandle = reinterpret_cast<mireloHandle_t>(uintptr_t{1});

bool isNoDeviceChild() { return std::getenv(kNoDeviceChildEnv) != nullptr; }

// 0 when the runtime cannot tell, so that callers skip as for one device.
int visibleDeviceCount() {
  int count = 0;
  if (nuvGetDeviceCount(&count) != nuvSuccess)
    return 0;
  return count;
}

// `text` as it must stand between single quotes in a shell command: each
// quote ends the quoting, is given escaped, and opens it again.
std::string quotedForShell(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\'')
      escaped += "'\\''";
    else
      escaped += c;
  }
  return escaped;
}

// Sets up D(m,n) = A(m,k) B(n,k) over 8 x 8 half-precision tensors on
// `handle` and returns the status of its plan creation, or
// MIRELO_STATUS_INTERNAL_ERROR (with a failure recorded) when a step
// before it failed. Everything it creates is released before it returns;
// it touches no shared state, so threads may run it at once.
mireloStatus_t createContractionPlan(mireloHandle_t handle) {
  const int64_t lensA[] = {8, 8};
  const int64_t lensB[] = {8, 8};
  const int64_t lensD[] = {8, 8};
  const int32_t modeA[] = {'m', 'k'};
  const int32_t modeB[] = {'n', 'k'};
  const int32_t modeD[] = {'m', 'n'};
  mireloTensorDescriptor_t descA = nullptr;
  mireloTensorDescriptor_t descB = nullptr;
  mireloTensorDescriptor_t descD = nullptr;
  mireloOperationDescriptor_t opDesc = nullptr;
  mireloPlanPreference_t pref = nullptr;
  mireloPlan_t plan = nullptr;
  mireloStatus_t status = MIRELO_STATUS_INTERNAL_ERROR;

  const bool setupOk =
      mireloCreateTensorDescriptor(handle, &descA, 2, lensA, nullptr, MIRELO_R_16F, 128) ==
          MIRELO_STATUS_SUCCESS &&
      mireloCreateTensorDescriptor(handle, &descB, 2, lensB, nullptr, MIRELO_R_16F, 128) ==
          MIRELO_STATUS_SUCCESS &&
      mireloCreateTensorDescriptor(handle, &descD, 2, lensD, nullptr, MIRELO_R_16F, 128) ==
          MIRELO_STATUS_SUCCESS &&
      mireloCreateContraction(handle, &opDesc, descA, modeA, MIRELO_OP_IDENTITY, descB, modeB,
                              MIRELO_OP_IDENTITY, nullptr, nullptr, MIRELO_OP_IDENTITY, descD,
                              modeD, MIRELO_COMPUTE_DESC_16F) == MIRELO_STATUS_SUCCESS &&
      mireloCreatePlanPreference(handle, &pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE) ==
          MIRELO_STATUS_SUCCESS;
  if (setupOk)
    status = mireloCreatePlan(handle, &plan, opDesc, pref, 0);
  else
    ADD_FAILURE() << "Failed to set up the contraction before creating the plan";

  mireloDestroyPlan(plan);
  mireloDestroyPlanPreference(pref);
  mireloDestroyOperationDescriptor(opDesc);
  mireloDestroyTensorDescriptor(descA);
  mireloDestroyTensorDescriptor(descB);
  mireloDestroyTensorDescriptor(descD);
  return status;
}

TEST(DeviceInitTest, CreateOnCurrentDevice) {
  if (isNoDeviceChild()) {
    GTEST_SKIP() << "Runs only in the parent process";
  }
  mireloHandle_t handle = kSentinelHandle;
  const mireloStatus_t status = mireloCreate(&handle);
  if (status == MIRELO_STATUS_ARCH_MISMATCH) {
    EXPECT_EQ(handle, nullptr);
    GTEST_SKIP() << "Mirelo does not support the current device";
  }
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(createContractionPlan(handle), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_SUCCESS);
}

TEST(DeviceInitTest, CreateWithNullHandleReturnsInvalidValue) {
  EXPECT_EQ(mireloCreate(nullptr), MIRELO_STATUS_INVALID_VALUE);
}

// A handle belongs to the device current at its creation: planning through
// it is refused while another device is current, and works again once its
// own device is current again.
TEST(DeviceInitTest, HandleIsBoundToCreationDevice) {
  if (isNoDeviceChild()) {
    GTEST_SKIP() << "Runs only in the parent process";
  }
  if (visibleDeviceCount() < 2) {
    GTEST_SKIP() << "Requires at least two visible devices";
  }
  mireloHandle_t handle0 = nullptr;
  mireloHandle_t handle1 = nullptr;
  ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
  const mireloStatus_t status0 = mireloCreate(&handle0);
  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);
  const mireloStatus_t status1 = mireloCreate(&handle1);
  if (status0 == kDeviceMismatch || status1 == kDeviceMismatch) {
    mireloDestroy(handle0);
    mireloDestroy(handle1);
    ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
    GTEST_SKIP() << "Requires devices 0 and 1 to be supported by Mirelo";
  }
  ASSERT_EQ(status0, MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(status1, MIRELO_STATUS_SUCCESS);

  ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
  EXPECT_EQ(createContractionPlan(handle0), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(createContractionPlan(handle1), kDeviceMismatch);
  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);
  EXPECT_EQ(createContractionPlan(handle1), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroy(handle0), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroy(handle1), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
}

// Two to four threads, one per device, each selecting its own device and
// creating a handle and a plan on it, all at the same time. Each thread
// writes only its own entry of the three vectors; they are read after every
// join. A device the library refuses must leave its handle null; when every
// device is refused nothing was checked, and the test says so by skipping.
TEST(DeviceInitTest, ThreadsSelectTheirOwnDevice) {
  if (isNoDeviceChild()) {
    GTEST_SKIP() << "Runs only in the parent process";
  }
  const int numThreads = std::min(visibleDeviceCount(), 4);
  if (numThreads < 2) {
    GTEST_SKIP() << "Requires at least two visible devices";
  }
  std::vector<mireloStatus_t> createStatus(numThreads, MIRELO_STATUS_INTERNAL_ERROR);
  std::vector<mireloStatus_t> planStatus(numThreads, MIRELO_STATUS_INTERNAL_ERROR);
  std::vector<char> handleCleared(numThreads, 0);
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < numThreads; ++i) {
      threads.emplace_back([i, &createStatus, &planStatus, &handleCleared] {
        if (nuvSetDevice(i) != nuvSuccess)
          return;
        mireloHandle_t handle = nullptr;
        createStatus[i] = mireloCreate(&handle);
        handleCleared[i] = handle == nullptr ? 1 : 0;
        if (createStatus[i] != MIRELO_STATUS_SUCCESS)
          return;
        planStatus[i] = createContractionPlan(handle);
        mireloDestroy(handle);
      });
    }
  } catch (const std::system_error& error) {
    // The threads that did start are joined below; the devices of those
    // that did not keep their start values and fail their checks.
    ADD_FAILURE() << "Failed to start a device thread: " << error.what();
  }
  for (std::thread& thread : threads)
    thread.join();

  int supported = 0;
  for (int i = 0; i < numThreads; ++i) {
    if (createStatus[i] == kDeviceMismatch) {
      EXPECT_TRUE(handleCleared[i]) << "device " << i;
      continue;
    }
    EXPECT_EQ(createStatus[i], MIRELO_STATUS_SUCCESS) << "device " << i;
    EXPECT_EQ(planStatus[i], MIRELO_STATUS_SUCCESS) << "device " << i;
    ++supported;
  }
  if (supported == 0) {
    GTEST_SKIP() << "Mirelo does not support the current device";
  }
}

// Runs only in the child that LoadWithoutDeviceDoesNotTerminate starts.
TEST(DeviceInitTest, CreateWithoutDeviceReturnsError) {
  if (!isNoDeviceChild()) {
    GTEST_SKIP() << "Runs only in the no-device child process";
  }
  mireloHandle_t handle = kSentinelHandle;
  EXPECT_NE(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(handle, nullptr);
}

// Starts this program again with every device hidden and only the test
// above selected: loading the library, forcing its logging off and
// creating a handle there must not end the process. The child gets
// googletest's sharding and output settings removed: with the parent's
// shard it could run no test at all, and it must not write the parent's
// report.
TEST(DeviceInitTest, LoadWithoutDeviceDoesNotTerminate) {
  if (isNoDeviceChild()) {
    GTEST_SKIP() << "Runs only in the parent process";
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd =
      std::string("unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX GTEST_OUTPUT; ") +
      "NUV_VISIBLE_DEVICES=-1 KOLT_VISIBLE_DEVICES=-1 " + kNoDeviceChildEnv + "=1 '" +
      quotedForShell(self) + "' --gtest_filter=DeviceInitTest.CreateWithoutDeviceReturnsError";
  const int rc = std::system(cmd.c_str());
  ASSERT_NE(rc, -1);
  ASSERT_TRUE(WIFEXITED(rc)) << "child did not exit normally";
  EXPECT_EQ(WEXITSTATUS(rc), 0) << "child failed or was terminated by Mirelo";
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  mireloLoggerForceDisable();
  return RUN_ALL_TESTS();
}
