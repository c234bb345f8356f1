// Tests of the library emulator's logging: delivery to the callback, the
// level mask, and the setters' promise not to log.
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "mirelo_logger.hpp"

namespace {

// One delivery as the callback saw it, kept so a test can check it after the logging call has
// returned.
struct LogRecord {
  int32_t level;
  std::string function;
  std::string message;
  // False when the library passed a null function name or message; both texts are then stored as
  // empty, so only this flag tells a null from an empty text.
  bool textsPresent;
};

// Guards gRecords, because the library may call recordMessage on whatever thread logs, while the
// test thread drains the vector.
std::mutex gRecordsMutex;
std::vector<LogRecord> gRecords;

// Callback handed to the library: it appends one record per delivery, turning null texts into
// empty strings so the std::string members never see a null pointer.
void recordMessage(int32_t level, const char* funcName, const char* msg) {
  std::lock_guard<std::mutex> lock(gRecordsMutex);
  gRecords.push_back({level, funcName ? funcName : "", msg ? msg : "",
                      funcName != nullptr && msg != nullptr});
}

class EmulatorLoggerTest : public testing::Test {
protected:
  // Drains records left by an earlier test, then installs the recording callback so every test
  // starts with an empty record list.
  void SetUp() override {
    takeRecords();
    ASSERT_EQ(mireloLoggerSetCallback(&recordMessage), MIRELO_STATUS_SUCCESS);
  }
  // Switches the mask off before removing the callback, so the logger stays quiet for whatever
  // runs next in this process.
  void TearDown() override {
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_OFF);
    mireloLoggerSetCallback(nullptr);
  }

  // Swaps the shared vector out under the lock, so it returns everything delivered so far and
  // leaves gRecords empty for the next read.
  static std::vector<LogRecord> takeRecords() {
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    std::vector<LogRecord> records;
    records.swap(gRecords);
    return records;
  }

  // A library call that fails for a reason it logs at ERROR level.
  static void causeCreateError() {
    mireloHandle_t handle = nullptr;
    ASSERT_EQ(mireloCreate(&handle), MIRELO_STATUS_SUCCESS);
    // Mode 1 has extent 0, so the create is refused with INVALID_VALUE; the logged message names
    // that mode, which is what the first test looks for.
    const int64_t lens[] = {4, 0};
    mireloTensorDescriptor_t desc = nullptr;
    EXPECT_EQ(mireloCreateTensorDescriptor(handle, &desc, 2, lens, nullptr, MIRELO_R_32F, 0),
              MIRELO_STATUS_INVALID_VALUE);
    mireloDestroy(handle);
  }
};

TEST_F(EmulatorLoggerTest, ErrorsReachTheCallbackBeforeTheCallReturns) {
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  causeCreateError();
  // Nothing waited between the call and this read: delivery is synchronous.
  const std::vector<LogRecord> records = takeRecords();
  // Exactly one record: the failed descriptor create logs once, and mireloCreate and mireloDestroy
  // log nothing at ERROR level.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, MIRELO_LOG_LEVEL_ERROR);
  EXPECT_EQ(records[0].function, "mireloCreateTensorDescriptor");
  EXPECT_NE(records[0].message.find("mode 1"), std::string::npos) << records[0].message;
  EXPECT_TRUE(records[0].textsPresent);
}

TEST_F(EmulatorLoggerTest, LogErrorPassesContextAndMessage) {
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR | MIRELO_LOG_LEVEL_HEURISTICS_TRACE),
            MIRELO_STATUS_SUCCESS);
  mirelo::Logger::instance()->logError("readVal", "Unhandled compute descriptor: 2");
  // Null function name and message must still be delivered, as a second record.
  mirelo::Logger::instance()->logError(nullptr, nullptr);
  const std::vector<LogRecord> records = takeRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, MIRELO_LOG_LEVEL_ERROR);
  EXPECT_EQ(records[0].function, "readVal");
  EXPECT_EQ(records[0].message, "Unhandled compute descriptor: 2");
  EXPECT_TRUE(records[1].textsPresent) << "null texts must arrive as empty texts";
  EXPECT_EQ(records[1].function, "");
  EXPECT_EQ(records[1].message, "");
}

TEST_F(EmulatorLoggerTest, MaskSelectsTheLevels) {
  struct Case {
    int32_t mask;
    size_t expectedMessages;
  };
  // Each case pairs a mask with the number of records the single ERROR probe must produce under
  // it.
  for (const Case& c : {Case{MIRELO_LOG_LEVEL_OFF, 0}, Case{MIRELO_LOG_LEVEL_HEURISTICS_TRACE, 0},
                        Case{MIRELO_LOG_LEVEL_API_TRACE | MIRELO_LOG_LEVEL_PERF_HINT, 0},
                        Case{MIRELO_LOG_LEVEL_ERROR, 1}, Case{9, 1}, Case{31, 1}}) {
    ASSERT_EQ(mireloLoggerSetMask(c.mask), MIRELO_STATUS_SUCCESS);
    mirelo::Logger::instance()->logError("MaskSelectsTheLevels", "probe");
    // takeRecords empties the list after every case, so each count covers only that case's probe.
    EXPECT_EQ(takeRecords().size(), c.expectedMessages) << "mask " << c.mask;
  }
}

TEST_F(EmulatorLoggerTest, UnknownMaskBitsAreRefusedAndKeepTheMask) {
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  // Neither refused value may replace the ERROR mask set just before, so the probe below still
  // arrives.
  EXPECT_EQ(mireloLoggerSetMask(64), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloLoggerSetMask(-1), MIRELO_STATUS_INVALID_VALUE);
  mirelo::Logger::instance()->logError("UnknownMaskBits", "still on");
  EXPECT_EQ(takeRecords().size(), 1u);
}

TEST_F(EmulatorLoggerTest, SettersDeliverNothing) {
  // Every setter call below, including the refused mask 64, must run without producing a record,
  // even while a mask that lets errors through is in force.
  ASSERT_EQ(mireloLoggerSetMask(31), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloLoggerSetCallback(&recordMessage), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloLoggerSetMask(9), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloLoggerSetMask(64), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloLoggerSetMask(0), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(mireloLoggerSetCallback(nullptr), MIRELO_STATUS_SUCCESS);
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(EmulatorLoggerTest, RemovedCallbackReceivesNothing) {
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloLoggerSetCallback(nullptr), MIRELO_STATUS_SUCCESS);
  testing::internal::CaptureStderr(); // Without a callback, messages go there.
  mirelo::Logger::instance()->logError("RemovedCallback", "to standard error");
  const std::string stderrText = testing::internal::GetCapturedStderr();
  // The callback removed at the start of this test got nothing; the same message text must show up
  // on standard error instead.
  EXPECT_TRUE(takeRecords().empty());
  EXPECT_NE(stderrText.find("RemovedCallback: to standard error"), std::string::npos)
      << stderrText;
}

// A callback that logs through the library must not recurse forever.
void reenteringCallback(int32_t level, const char* funcName, const char* msg) {
  recordMessage(level, funcName, msg);
  // This nested log runs inside a delivery; if it were delivered, this callback would call itself
  // again without end.
  mirelo::Logger::instance()->logError("nested", "dropped");
}

TEST_F(EmulatorLoggerTest, MessagesLoggedFromTheCallbackAreDropped) {
  ASSERT_EQ(mireloLoggerSetCallback(&reenteringCallback), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  // Only this outer record may arrive; the test fails if the nested "dropped" call was delivered
  // as well.
  mirelo::Logger::instance()->logError("outer", "kept");
  const std::vector<LogRecord> records = takeRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].function, "outer");
}

// A callback that fails after it got the message.
void throwingCallback(int32_t level, const char* funcName, const char* msg) {
  recordMessage(level, funcName, msg);
  throw std::runtime_error("callback failed");
}

// The exception stays inside the library: the call that logged answers its
// own status, and the next message is delivered as usual.
TEST_F(EmulatorLoggerTest, ACallbackThatThrowsChangesNoStatus) {
  ASSERT_EQ(mireloLoggerSetCallback(&throwingCallback), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  EXPECT_NO_THROW(causeCreateError());
  // Starts at a status other than success, so the check below also fails when logError throws and
  // leaves it unassigned.
  mireloStatus_t status = MIRELO_STATUS_INTERNAL_ERROR;
  EXPECT_NO_THROW(status = mirelo::Logger::instance()->logError("second", "after a throw"));
  EXPECT_EQ(status, MIRELO_STATUS_SUCCESS);
  const std::vector<LogRecord> records = takeRecords();
  // Two records: the first from the failed descriptor create, the second proving the callback
  // still runs after it threw.
  ASSERT_EQ(records.size(), 2u) << "a delivery after the throw was dropped";
  EXPECT_EQ(records[0].function, "mireloCreateTensorDescriptor");
  EXPECT_EQ(records[1].function, "second");
}

// The statuses the setters answered from inside the callback, recorded
// there because the callback cannot report them otherwise.
std::vector<mireloStatus_t> gSetterStatuses;

// Tries to switch logging off and remove itself from inside a delivery, recording what each setter
// answers.
void settingCallback(int32_t level, const char* funcName, const char* msg) {
  recordMessage(level, funcName, msg);
  gSetterStatuses.push_back(mireloLoggerSetMask(MIRELO_LOG_LEVEL_OFF));
  gSetterStatuses.push_back(mireloLoggerSetCallback(nullptr));
}

// A setter called from the callback would wait for the very delivery that
// runs it; it must refuse at once and leave callback and mask as they were.
TEST_F(EmulatorLoggerTest, SettersCalledFromTheCallbackRefuseWithoutHanging) {
  // gSetterStatuses is global and filled by the callback, so it is emptied before this test's two
  // deliveries.
  gSetterStatuses.clear();
  ASSERT_EQ(mireloLoggerSetCallback(&settingCallback), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR), MIRELO_STATUS_SUCCESS);
  mirelo::Logger::instance()->logError("first", "delivered");
  mirelo::Logger::instance()->logError("second", "delivered too");
  const std::vector<LogRecord> records = takeRecords();
  // The second message arriving shows that neither setter call made during the first delivery took
  // effect.
  ASSERT_EQ(records.size(), 2u) << "a setter inside the callback changed the logger";
  EXPECT_EQ(records[1].function, "second");
  // Two deliveries times two setter calls give four statuses, each NOT_SUPPORTED.
  EXPECT_EQ(gSetterStatuses,
            std::vector<mireloStatus_t>(4, MIRELO_STATUS_NOT_SUPPORTED));
}

} // namespace
