// Tests of the library's three plan-cache calls:
//
//   mireloHandleResizePlanCache(handle, lines)
//   mireloHandleWritePlanCacheToFile(handle, file name)
//   mireloHandleReadPlanCacheFromFile(handle, file name, &lines read)
//
// What they must answer, argument by argument:
//
//   null handle                  NOT_INITIALIZED, from each of the three
//   0 lines                      INVALID_VALUE from the resize
//   null file name               INVALID_VALUE from the write and the read
//   null line-count pointer      INVALID_VALUE from the read
//   cache off, read of any path  SUCCESS and 0 lines, the file untouched
//
// In every case the faulty argument is the only one: the other arguments
// are usable (a live handle, a path in googletest's temporary directory, a
// real count), so a library that refused for another reason would answer
// the same status by chance only if it checked in the wrong order.
//
// The argument checks hold whether the plan cache is on or off. While
// MIRELO_DISABLE_PLAN_CACHE is switched on ("1" or "ON" in any letter case)
// the cache is off: a read then succeeds without looking at the file and
// reports 0 lines, even where no file exists, and the library must write
// the count, which the test primes with a value it would never report.
//
// The tests, in the order they are registered and run:
//
//   PlanCacheApiTest.NullHandleReturnsNotInitialized
//   PlanCacheApiTest.ZeroEntriesReturnsInvalidValue
//   PlanCacheApiTest.NullFileNameReturnsInvalidValue
//   PlanCacheApiTest.NullNumCachelinesReadReturnsInvalidValue
//   PlanCacheDisabledTest.ReadReportsNoCachelines
//
// The first four share a fixture that gives each test a fresh handle; the
// last makes its own handle after switching the cache off, so that the
// library sees the switch whether it reads it when the handle is created or
// at each call. Only that test changes the environment, and it puts the
// variable back as it found it (unset stays unset, not empty).
//
// Files: each test that needs a path names a fresh one and removes whatever
// stands there when it ends; only the library writes to it. The tests use no
// device memory and create no plan.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#include "mirelo.h"
#include "scoped_environment_variable.hpp"

namespace {

// A fresh path in googletest's temporary directory, named after the running
// test, whose file is removed at the end of the scope. Nothing is created
// until something writes the path.
//
// The name is the directory, "mirelo_", the test's name, "_", two random
// words in lower-case hexadecimal written back to back, and ".bin": for
// example /tmp/mirelo_NullHandleReturnsNotInitialized_aff.bin.
struct TempFile {
  TempFile() {
    std::ostringstream path;
    path << testing::TempDir() << "mirelo_"
         << testing::UnitTest::GetInstance()->current_test_info()->name() << "_";
    path << std::hex;
    // Two draws, each from a device of its own, written back to back.
    path << std::random_device()();
    path << std::random_device()();
    path << ".bin";
    mPath = path.str();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(mPath.c_str()); }

  const char* c_str() const { return mPath.c_str(); }

  std::string mPath;
};

// Each test gets a handle of its own, made before the body and destroyed
// after it. A failed create fails the test in SetUp, so no body runs and
// TearDown finds the handle null and destroys nothing.
class PlanCacheApiTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }

  void TearDown() override {
    if (mHandle != nullptr)
      mireloDestroy(mHandle);
  }

  mireloHandle_t mHandle = nullptr;
};

// A null handle is refused by each call, although every other argument is
// usable and a valid handle exists beside it.
TEST_F(PlanCacheApiTest, NullHandleReturnsNotInitialized) {
  TempFile file;
  uint32_t numCachelinesRead = 0;
  EXPECT_EQ(mireloHandleResizePlanCache(nullptr, 8), MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(nullptr, file.c_str()),
            MIRELO_STATUS_NOT_INITIALIZED) << "file " << file.mPath;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(nullptr, file.c_str(), &numCachelinesRead),
            MIRELO_STATUS_NOT_INITIALIZED) << "file " << file.mPath;
}

// A cache of 0 lines is no cache.
TEST_F(PlanCacheApiTest, ZeroEntriesReturnsInvalidValue) {
  EXPECT_EQ(mireloHandleResizePlanCache(mHandle, 0), MIRELO_STATUS_INVALID_VALUE);
}

// Neither call can work without a file name; the read's count is usable,
// so the name is the only fault.
TEST_F(PlanCacheApiTest, NullFileNameReturnsInvalidValue) {
  uint32_t numCachelinesRead = 0;
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(mHandle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, nullptr, &numCachelinesRead),
            MIRELO_STATUS_INVALID_VALUE);
}

// The file exists, written from the fresh handle's untouched cache, so the
// missing count is the only fault of the read, although the same read with
// a count would succeed.
TEST_F(PlanCacheApiTest, NullNumCachelinesReadReturnsInvalidValue) {
  TempFile file;
  ASSERT_EQ(mireloHandleWritePlanCacheToFile(mHandle, file.c_str()), MIRELO_STATUS_SUCCESS)
      << "file " << file.mPath;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(mHandle, file.c_str(), nullptr),
            MIRELO_STATUS_INVALID_VALUE) << "file " << file.mPath;
}

// With the cache off, a read of a path where no file exists succeeds,
// reports 0 lines and leaves the path as it was; the argument checks still
// refuse as with the cache on.
TEST(PlanCacheDisabledTest, ReadReportsNoCachelines) {
  mirelo_test::ScopedEnvironmentVariable disable("MIRELO_DISABLE_PLAN_CACHE", "1");
  mireloHandle_t handle = nullptr;
  ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
  TempFile file;
  uint32_t numCachelinesRead = 12345;
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, file.c_str(), &numCachelinesRead),
            MIRELO_STATUS_SUCCESS) << "file " << file.mPath;
  EXPECT_EQ(numCachelinesRead, 0u);
  std::error_code error;
  EXPECT_FALSE(std::filesystem::exists(file.mPath, error))
      << "the read made a file at " << file.mPath;
  EXPECT_EQ(mireloHandleResizePlanCache(handle, 0), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloHandleWritePlanCacheToFile(handle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloHandleReadPlanCacheFromFile(handle, file.c_str(), nullptr),
            MIRELO_STATUS_INVALID_VALUE) << "file " << file.mPath;
  mireloDestroy(handle);
}

} // namespace
