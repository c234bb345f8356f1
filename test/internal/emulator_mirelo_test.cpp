// Tests of the Mirelo library emulator: handles, status texts, options,
// tensor descriptors, the calls it does not emulate yet, and its exports.
#include <dlfcn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "context.hpp"
#include "data_types.hpp"
#include "emulator_two_devices.hpp"
#include "mirelo.h"
#include "mirelo_logger.hpp"
#include "mirelo_options.hpp"
#include "nuv_runtime.h"
#include "scoped_environment_variable.hpp"

namespace {

using mirelo_test::ScopedEnvironmentVariable;

// Some behaviour depends on state fixed for a whole process (the visible
// devices) or changes it for good (forced-off logging). Such a test runs in
// a child process: this program again, with extra environment assignments
// and a filter that selects one test, which runs only there.
constexpr const char* kChildMarker = "MIRELO_EMULATOR_TEST_CHILD";

// The child is told apart only by the marker variable that runInChild puts in its environment.
bool inChildProcess() { return std::getenv(kChildMarker) != nullptr; }

// The child's exit status, or -1 when it did not exit normally.
int runInChild(const std::string& environment, const std::string& testName) {
  // Reads the path of the running executable through /proc, so the child runs this very test
  // program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // For example "NUV_VISIBLE_DEVICES=-1 MIRELO_EMULATOR_TEST_CHILD=1 '<path>'
  // --gtest_filter=Suite.Test"; the shell applies the leading assignments to the child only.
  const std::string command = environment + " " + kChildMarker + "=1 '" + self +
                              "' --gtest_filter=" + testName;
  const int status = std::system(command.c_str());
  // std::system answers -1 when no shell could be started, and WIFEXITED is false when the child
  // was killed by a signal; both count as failure.
  if (status == -1 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Non-null address that no create returns, placed in an output before a call so the test can tell
// whether the call wrote it.
const mireloHandle_t kSentinelHandle = reinterpret_cast<mireloHandle_t>(uintptr_t{1});
const mireloTensorDescriptor_t kSentinelDesc =
    reinterpret_cast<mireloTensorDescriptor_t>(uintptr_t{1});

class EmulatorHandleTest : public EmulatorTwoDevicesTest {};

TEST_F(EmulatorHandleTest, BindsToTheCallingThreadsCurrentDevice) {
  // Device 1 comes first, so a handle that always bound to device 0 would fail at once.
  for (int device : {1, 0}) {
    ASSERT_EQ(nuvSetDevice(device), nuvSuccess);
    mireloHandle_t handle = nullptr;
    ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->mDevice, device);
    EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_SUCCESS);
  }
}

TEST_F(EmulatorHandleTest, NullArgumentsAndStaleHandles) {
  EXPECT_EQ(mireloCreate(nullptr), MIRELO_STATUS_INVALID_VALUE);
  // Destroying a null handle is accepted as a no-op.
  EXPECT_EQ(mireloDestroy(nullptr), MIRELO_STATUS_SUCCESS);

  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloDestroy(handle), MIRELO_STATUS_SUCCESS);
  // Once destroyed, the same pointer is refused as not initialized rather than freed twice; the
  // sentinel, never created, is refused the same way.
  EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_NOT_INITIALIZED) << "double destroy";
  EXPECT_EQ(mireloDestroy(kSentinelHandle), MIRELO_STATUS_NOT_INITIALIZED);
}

TEST_F(EmulatorHandleTest, ArchMismatchSwitchRefusesAndWritesNull) {
  struct Case {
    const char* value;
    mireloStatus_t expected;
  };
  for (const Case& c : {Case{"1", MIRELO_STATUS_ARCH_MISMATCH},
                        Case{"yes", MIRELO_STATUS_ARCH_MISMATCH},
                        Case{"0", MIRELO_STATUS_SUCCESS},
                        Case{"", MIRELO_STATUS_SUCCESS},
                        Case{nullptr, MIRELO_STATUS_SUCCESS}}) {
    ScopedEnvironmentVariable archMismatch("MIRELO_EMULATOR_ARCH_MISMATCH", c.value);
    // Starts from the sentinel so the check below can see that a refused create wrote null and a
    // successful one wrote a new handle.
    mireloHandle_t handle = kSentinelHandle;
    const char* shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(mireloCreate(&handle), c.expected) << "value " << shown;
    if (c.expected == MIRELO_STATUS_SUCCESS) {
      EXPECT_NE(handle, nullptr) << "value " << shown;
      EXPECT_NE(handle, kSentinelHandle) << "value " << shown;
      mireloDestroy(handle);
    } else {
      // On refusal the output is reset to null, unlike a refused tensor descriptor create, which
      // leaves its output untouched.
      EXPECT_EQ(handle, nullptr) << "value " << shown;
    }
  }
}

// The handle stays bound to its creation device: set-up through it works
// whichever device is current, plan creation only on its own device.
TEST_F(EmulatorHandleTest, PlansAreRefusedWhileAnotherDeviceIsCurrent) {
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS); // on device 0
  const int64_t lens[] = {8, 8};
  const int32_t modes[] = {'m', 'n'};
  const int32_t swapped[] = {'n', 'm'};
  mireloTensorDescriptor_t desc = nullptr;
  mireloOperationDescriptor_t op = nullptr;
  mireloPlanPreference_t pref = nullptr;
  ASSERT_EQ(mireloCreateTensorDescriptor(handle, &desc, 2, lens, nullptr, MIRELO_R_32F, 128),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePermutation(handle, &op, desc, modes, MIRELO_OP_IDENTITY, desc,
                                    swapped, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlanPreference(handle, &pref, MIRELO_ALGO_DEFAULT,
                                       MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  // Sentinel for the plan output: a refused create must leave it as it is.
  auto fakePlan = reinterpret_cast<mireloPlan_t>(uintptr_t{0x30});
  mireloPlan_t plan = fakePlan;

  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);
  // The handle was created while device 0 was current, so planning is refused while device 1 is
  // current.
  EXPECT_EQ(mireloCreatePlan(handle, &plan, op, pref, 0), MIRELO_STATUS_ARCH_MISMATCH);
  EXPECT_EQ(plan, fakePlan);

  // Back on its own device the handle plans again.
  ASSERT_EQ(nuvSetDevice(0), nuvSuccess);
  EXPECT_EQ(mireloCreatePlan(handle, &plan, op, pref, 0), MIRELO_STATUS_SUCCESS);
  EXPECT_NE(plan, fakePlan);

  // Destroying works whichever device is current.
  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);
  // Every destroy below runs while device 1 is current, although everything was created on device
  // 0.
  EXPECT_EQ(mireloDestroyPlan(plan), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroyPlanPreference(pref), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroyOperationDescriptor(op), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroy(handle), MIRELO_STATUS_SUCCESS);
}

TEST_F(EmulatorHandleTest, ThreadsCreateAndDestroyConcurrently) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      // Even threads take device 0 and odd threads device 1, so both devices see creates and
      // destroys at the same time.
      const int device = t % 2;
      if (nuvSetDevice(device) != nuvSuccess) {
        ++failures;
        return;
      }
      for (int round = 0; round < kRounds; ++round) {
        mireloHandle_t handle = nullptr;
        // Each thread's handle must bind to the device that thread set, whatever the other threads
        // have set.
        if (mireloCreate(&handle) != MIRELO_STATUS_SUCCESS || handle == nullptr ||
            handle->mDevice != device || mireloDestroy(handle) != MIRELO_STATUS_SUCCESS)
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Runs only in the child that LoadsAndRefusesHandlesWithoutDevices starts.
TEST(EmulatorNoDeviceChild, CreateFailsWithoutAborting) {
  if (!inChildProcess())
    GTEST_SKIP() << "Runs only in a child process";
  // Starts at -1 so the check below sees that the runtime wrote 0 even while reporting no device.
  int count = -1;
  EXPECT_EQ(nuvGetDeviceCount(&count), nuvErrorNoDevice);
  EXPECT_EQ(count, 0);
  mireloHandle_t handle = kSentinelHandle;
  const mireloStatus_t status = mireloCreate(&handle);
  EXPECT_NE(status, MIRELO_STATUS_SUCCESS);
  EXPECT_NE(status, MIRELO_STATUS_ARCH_MISMATCH);
  EXPECT_EQ(handle, nullptr);
  // Forcing logging off must also succeed in a process that has no device.
  EXPECT_EQ(mireloLoggerForceDisable(), MIRELO_STATUS_SUCCESS);
}

TEST(EmulatorNoDeviceTest, LoadsAndRefusesHandlesWithoutDevices) {
  if (inChildProcess())
    GTEST_SKIP() << "Runs only in the parent process";
  // Each entry starts its own child, whose environment hides every device in its own way before
  // the process begins.
  for (const char* environment : {"NUV_VISIBLE_DEVICES=-1", "NUV_VISIBLE_DEVICES=",
                                  "KOLT_VISIBLE_DEVICES=-1",
                                  // A device-less process has no architecture to
                                  // mismatch: the switch must not mask the failure.
                                  "NUV_VISIBLE_DEVICES=-1 MIRELO_EMULATOR_ARCH_MISMATCH=1"})
    EXPECT_EQ(runInChild(environment, "EmulatorNoDeviceChild.CreateFailsWithoutAborting"), 0)
        << environment;
}

// Atomic because the library may deliver on any thread; it counts deliveries in the child process.
std::atomic<int> gDeliveredInChild{0};

void countMessage(int32_t, const char*, const char*) { ++gDeliveredInChild; }

// Runs only in the child that ForceDisableSilencesTheProcess starts, since
// the switch cannot be undone.
TEST(EmulatorForceDisableChild, NothingIsDeliveredAfterwards) {
  if (!inChildProcess())
    GTEST_SKIP() << "Runs only in a child process";
  ASSERT_EQ(mireloLoggerSetCallback(&countMessage), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  mirelo::Logger::instance()->logError("before", "delivered");
  EXPECT_EQ(gDeliveredInChild.load(), 1);

  EXPECT_EQ(mireloLoggerForceDisable(), MIRELO_STATUS_SUCCESS);
  mirelo::Logger::instance()->logError("after", "dropped");
  // After the forced disable the setters still answer success, but the count must stay at the
  // single delivery made before.
  EXPECT_EQ(mireloLoggerSetMask(31), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloLoggerSetCallback(&countMessage), MIRELO_STATUS_SUCCESS);
  mirelo::Logger::instance()->logError("after", "dropped");
  EXPECT_EQ(gDeliveredInChild.load(), 1);
}

TEST(EmulatorForceDisableTest, ForceDisableSilencesTheProcess) {
  if (inChildProcess())
    GTEST_SKIP() << "Runs only in the parent process";
  EXPECT_EQ(runInChild("", "EmulatorForceDisableChild.NothingIsDeliveredAfterwards"), 0);
}

// mireloGetErrorString must return the enumerator's own name for each status, and
// MIRELO_STATUS_UNKNOWN for any other value.
TEST(EmulatorStatusTextTest, EveryStatusHasItsName) {
  struct Case {
    mireloStatus_t status;
    const char* text;
  };
  const Case cases[] = {
      {MIRELO_STATUS_SUCCESS, "MIRELO_STATUS_SUCCESS"},
      {MIRELO_STATUS_NOT_INITIALIZED, "MIRELO_STATUS_NOT_INITIALIZED"},
      {MIRELO_STATUS_ALLOC_FAILED, "MIRELO_STATUS_ALLOC_FAILED"},
      {MIRELO_STATUS_INVALID_VALUE, "MIRELO_STATUS_INVALID_VALUE"},
      {MIRELO_STATUS_ARCH_MISMATCH, "MIRELO_STATUS_ARCH_MISMATCH"},
      {MIRELO_STATUS_EXECUTION_FAILED, "MIRELO_STATUS_EXECUTION_FAILED"},
      {MIRELO_STATUS_INTERNAL_ERROR, "MIRELO_STATUS_INTERNAL_ERROR"},
      {MIRELO_STATUS_NOT_SUPPORTED, "MIRELO_STATUS_NOT_SUPPORTED"},
      {MIRELO_STATUS_ZORB_ERROR, "MIRELO_STATUS_ZORB_ERROR"},
      {MIRELO_STATUS_NUV_ERROR, "MIRELO_STATUS_NUV_ERROR"},
      {MIRELO_STATUS_INSUFFICIENT_WORKSPACE, "MIRELO_STATUS_INSUFFICIENT_WORKSPACE"},
      {MIRELO_STATUS_INSUFFICIENT_DRIVER, "MIRELO_STATUS_INSUFFICIENT_DRIVER"},
      {MIRELO_STATUS_IO_ERROR, "MIRELO_STATUS_IO_ERROR"},
      // Values between and beyond the statuses are no status.
      {static_cast<mireloStatus_t>(2), "MIRELO_STATUS_UNKNOWN"},
      {static_cast<mireloStatus_t>(16), "MIRELO_STATUS_UNKNOWN"},
      {static_cast<mireloStatus_t>(64), "MIRELO_STATUS_UNKNOWN"},
      {static_cast<mireloStatus_t>(0xFFFFFFFFu), "MIRELO_STATUS_UNKNOWN"},
  };
  // The null check comes first, so EXPECT_STREQ never receives a null text.
  for (const Case& c : cases) {
    const char* text = mireloGetErrorString(c.status);
    ASSERT_NE(text, nullptr) << "status " << static_cast<uint32_t>(c.status);
    EXPECT_STREQ(text, c.text) << "status " << static_cast<uint32_t>(c.status);
  }
}

TEST(EmulatorVersionTest, MatchesTheHeader) {
  EXPECT_EQ(mireloGetVersion(), static_cast<size_t>(MIRELO_VERSION));
  EXPECT_GT(mireloGetVersion(), 0u);
}

TEST(EmulatorOptionsTest, KeepsWhatItIsGivenAndDefaultsToColumnMajor) {
  // instance() returns a reference to the owning pointer, so every caller shares one options
  // object in the process.
  std::unique_ptr<mirelo::MireloOptions>& options = mirelo::MireloOptions::instance();
  ASSERT_NE(options, nullptr);
  // Two calls yield the same reference, not two objects.
  EXPECT_EQ(&options, &mirelo::MireloOptions::instance());
  // These default checks hold only while nothing earlier in this process has changed the shared
  // options.
  EXPECT_TRUE(options->isColMajorStrides());
  EXPECT_EQ(options->hotRuns(), 1);
  EXPECT_EQ(options->coldRuns(), 0);
  EXPECT_TRUE(options->usingDefaultParams());

  // Each setter is paired with a getter below, which must give back exactly what was set.
  options->setInputYAMLFilename("in.yaml");
  options->setOutputStreamFilename("out.csv");
  options->setLogStreamFilename("run.log");
  options->setOmits(0xA);
  options->setValidation("OFF");
  options->setHotRuns(7);
  options->setColdRuns(3);
  options->setDefaultParams(false);
  options->setOstream("stream.csv");
  options->setLogOstream("stream.log");
  EXPECT_EQ(options->inputFilename(), "in.yaml");
  EXPECT_EQ(options->outputFilename(), "out.csv");
  EXPECT_EQ(options->logFilename(), "run.log");
  EXPECT_EQ(options->omits(), 0xA);
  EXPECT_EQ(options->validation(), "OFF");
  EXPECT_EQ(options->hotRuns(), 7);
  EXPECT_EQ(options->coldRuns(), 3);
  EXPECT_FALSE(options->usingDefaultParams());
  EXPECT_EQ(options->ostreamFilename(), "stream.csv");
  EXPECT_EQ(options->logOstreamFilename(), "stream.log");

  options->setColMajorStrides(false);
  EXPECT_FALSE(options->isColMajorStrides());
  options->setColMajorStrides(true);
  EXPECT_TRUE(options->isColMajorStrides());
}

class EmulatorTensorDescriptorTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }
  void TearDown() override { mireloDestroy(mHandle); }

  mireloHandle_t mHandle = nullptr;
};

// One row of the descriptor table: the arguments passed to mireloCreateTensorDescriptor and what
// the descriptor must hold afterwards.
struct DescriptorCase {
  const char* name;
  uint32_t numModes;
  // An empty vector is passed as a null pointer, which is how the table tests null lengths and
  // null strides.
  std::vector<int64_t> lens;    // empty: pass null
  std::vector<int64_t> strides; // empty: pass null
  mireloDataType_t type;
  mireloStatus_t expected;
  // Strides the descriptor must hold on success; with null strides they are packed column-major,
  // so lengths {4, 3, 5} give {1, 4, 12}, that is 1, 1*4 and 4*3.
  std::vector<size_t> expectedStrides; // on success
};

TEST_F(EmulatorTensorDescriptorTest, StatusesAndRecords) {
  // The overflow row multiplies 2^40 by 2^40, giving 2^80 elements, beyond 64 bits. The rank-0
  // rows must succeed whether or not lengths are passed.
  const DescriptorCase cases[] = {
      {"null lengths with modes", 2, {}, {}, MIRELO_R_32F, MIRELO_STATUS_INVALID_VALUE, {}},
      {"zero extent", 2, {4, 0}, {}, MIRELO_R_32F, MIRELO_STATUS_INVALID_VALUE, {}},
      {"negative extent", 2, {-4, 2}, {}, MIRELO_R_32F, MIRELO_STATUS_INVALID_VALUE, {}},
      {"zero extent, strides", 2, {4, 0}, {1, 4}, MIRELO_R_32F,
       MIRELO_STATUS_INVALID_VALUE, {}},
      {"negative extent, strides", 2, {-4, 2}, {1, 4}, MIRELO_R_32F,
       MIRELO_STATUS_INVALID_VALUE, {}},
      {"negative stride", 2, {4, 2}, {1, -4}, MIRELO_R_32F, MIRELO_STATUS_NOT_SUPPORTED,
       {}},
      {"element count overflows", 2, {int64_t{1} << 40, int64_t{1} << 40}, {},
       MIRELO_R_32F, MIRELO_STATUS_INVALID_VALUE, {}},
      {"unknown data type", 1, {4}, {}, static_cast<mireloDataType_t>(64),
       MIRELO_STATUS_INVALID_VALUE, {}},
      {"absent-tensor type", 1, {4}, {}, mirelo::NONE_TYPE, MIRELO_STATUS_INVALID_VALUE,
       {}},
      {"packed", 3, {4, 3, 5}, {}, MIRELO_R_64F, MIRELO_STATUS_SUCCESS, {1, 4, 12}},
      {"dense", 2, {4, 2}, {1, 4}, MIRELO_R_32F, MIRELO_STATUS_SUCCESS, {1, 4}},
      {"gapped", 2, {4, 2}, {2, 16}, MIRELO_C_64F, MIRELO_STATUS_SUCCESS, {2, 16}},
      {"zero stride", 2, {4, 2}, {1, 0}, MIRELO_R_16F, MIRELO_STATUS_SUCCESS, {1, 0}},
      {"rank 0 without lengths", 0, {}, {}, MIRELO_R_32F, MIRELO_STATUS_SUCCESS, {}},
      {"rank 0 with lengths", 0, {4, 2}, {}, MIRELO_R_32F, MIRELO_STATUS_SUCCESS, {}},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the sentinel so a failed create can be seen to leave the output untouched.
    mireloTensorDescriptor_t desc = kSentinelDesc;
    const uint32_t alignment = 128;
    EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, &desc, c.numModes,
                                           c.lens.empty() ? nullptr : c.lens.data(),
                                           c.strides.empty() ? nullptr : c.strides.data(),
                                           c.type, alignment),
              c.expected);
    if (c.expected != MIRELO_STATUS_SUCCESS) {
      // A refused create must not write its output, which still holds the sentinel.
      EXPECT_EQ(desc, kSentinelDesc) << "a failed create wrote its output";
      continue;
    }
    ASSERT_NE(desc, kSentinelDesc);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->mType, c.type);
    // Only the first numModes lengths are recorded, so the rank-0 row with lengths {4, 2} must
    // record none.
    EXPECT_EQ(desc->mLengths,
              std::vector<size_t>(c.lens.begin(), c.lens.begin() + c.numModes));
    EXPECT_EQ(desc->mStrides, c.expectedStrides);
    EXPECT_EQ(desc->mAlignmentRequirement, alignment);
    EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_SUCCESS);
  }
}

TEST_F(EmulatorTensorDescriptorTest, NullHandleOrOutputIsNotInitialized) {
  const int64_t lens[] = {4, 2};
  // A null output pointer and a null handle are both refused as not initialized, before any extent
  // is checked.
  EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, nullptr, 2, lens, nullptr, MIRELO_R_32F,
                                         0),
            MIRELO_STATUS_NOT_INITIALIZED);
  mireloTensorDescriptor_t desc = nullptr;
  EXPECT_EQ(mireloCreateTensorDescriptor(nullptr, &desc, 2, lens, nullptr, MIRELO_R_32F,
                                         0),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(desc, nullptr);

  // Creates a handle and destroys it at once, so a stale pointer can be passed to the next create.
  mireloHandle_t destroyed = nullptr;
  ASSERT_EQ(mireloCreate(&destroyed), MIRELO_STATUS_SUCCESS);
  mireloDestroy(destroyed);
  EXPECT_EQ(mireloCreateTensorDescriptor(destroyed, &desc, 2, lens, nullptr, MIRELO_R_32F,
                                         0),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(desc, nullptr);
}

TEST_F(EmulatorTensorDescriptorTest, ExtentsAndStridesAreCopied) {
  int64_t lens[] = {6, 7};
  int64_t strides[] = {1, 9};
  mireloTensorDescriptor_t desc = nullptr;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &desc, 2, lens, strides, MIRELO_R_32F,
                                         4),
            MIRELO_STATUS_SUCCESS);
  // Changing the caller's arrays after the create must not change the descriptor, which holds its
  // own copies.
  lens[0] = 100;
  strides[1] = 200;
  EXPECT_EQ(desc->mLengths, std::vector<size_t>({6, 7}));
  EXPECT_EQ(desc->mStrides, std::vector<size_t>({1, 9}));
  EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_SUCCESS);
}

TEST_F(EmulatorTensorDescriptorTest, DestroyAcceptsNullAndRefusesStaleDescriptors) {
  EXPECT_EQ(mireloDestroyTensorDescriptor(nullptr), MIRELO_STATUS_SUCCESS);
  const int64_t lens[] = {3};
  mireloTensorDescriptor_t desc = nullptr;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &desc, 1, lens, nullptr, MIRELO_R_32F,
                                         0),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_SUCCESS);
  // A second destroy of the same descriptor is refused as INVALID_VALUE, while a destroyed handle
  // answers NOT_INITIALIZED.
  EXPECT_EQ(mireloDestroyTensorDescriptor(desc), MIRELO_STATUS_INVALID_VALUE);
}

// The plan-cache calls refuse these arguments on their own.
TEST_F(EmulatorTensorDescriptorTest, PlanCacheCallsCheckTheirArguments) {
  // A cache size of 0 and a null third argument are each refused with INVALID_VALUE.
  EXPECT_EQ(mireloHandleResizePlanCache(mHandle, 0), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, "unused.bin", nullptr),
            MIRELO_STATUS_INVALID_VALUE);
}

// Test programs carry library code that defines functions the emulator
// defines too; only the public interface may leave the shared library.
TEST(EmulatorExportTest, OnlyThePublicInterfaceIsExported) {
  // RTLD_NOLOAD returns only a library this process has already loaded, so a null result means the
  // test does not run against libmirelo.so.0.
  void* library = dlopen("libmirelo.so.0", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  // These symbols must be found: the C entry points and two C++ members named by their mangled
  // names.
  for (const char* name : {"mireloCreate", "mireloCreateTensorDescriptor",
                           "mireloLoggerSetCallback", "mireloGetErrorString",
                           "_ZN6mirelo13MireloOptions8instanceEv",
                           "_ZN6mirelo6Logger8logErrorEPKcS2_"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  // These mangled names must not be found in the library's exports.
  for (const char* name : {"_ZN6mirelo8emulator12isLiveHandleEP13mireloContext",
                           "_ZN6mirelo8emulator10logMessageE16mireloLogLevel_tPKcS3_"})
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

} // namespace
