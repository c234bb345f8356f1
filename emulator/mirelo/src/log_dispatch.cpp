#include "log_dispatch.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "mirelo.h"

namespace mirelo::emulator {
namespace {

constexpr int32_t kAllLevels = MIRELO_LOG_LEVEL_ERROR | MIRELO_LOG_LEVEL_PERF_TRACE |
                               MIRELO_LOG_LEVEL_PERF_HINT |
                               MIRELO_LOG_LEVEL_HEURISTICS_TRACE |
                               MIRELO_LOG_LEVEL_API_TRACE;

// Deliveries hold the lock shared and the setters exclusively, so once
// mireloLoggerSetCallback returns no delivery to the previous callback is
// still running or can start.
struct LogState {
  std::shared_mutex mMutex;
  mireloLoggerCallback_t mCallback = nullptr;
  std::atomic<int32_t> mMask{MIRELO_LOG_LEVEL_OFF};
  std::atomic<bool> mForcedOff{false};
};

LogState& logState() {
  // Never destroyed: libraries may log from their static destructors.
  static LogState* sState = new LogState();
  return *sState;
}

thread_local bool tDelivering = false;

// Marks the calling thread as inside a delivery, also if the callback throws.
class DeliveryScope {
public:
  DeliveryScope() { tDelivering = true; }
  ~DeliveryScope() { tDelivering = false; }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
};

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

const char* levelName(mireloLogLevel_t level) {
  switch (level) {
  case MIRELO_LOG_LEVEL_ERROR:
    return "ERROR";
  case MIRELO_LOG_LEVEL_PERF_TRACE:
    return "PERF_TRACE";
  case MIRELO_LOG_LEVEL_PERF_HINT:
    return "PERF_HINT";
  case MIRELO_LOG_LEVEL_HEURISTICS_TRACE:
    return "HEURISTICS_TRACE";
  case MIRELO_LOG_LEVEL_API_TRACE:
    return "API_TRACE";
  default:
    return "LOG";
  }
}

} // namespace

bool isDeliveringOnThisThread() { return tDelivering; }

bool setLogCallback(mireloLoggerCallback_t callback) {
  if (tDelivering)
    return false;
  LogState& state = logState();
  std::unique_lock<std::shared_mutex> lock(state.mMutex);
  state.mCallback = callback;
  return true;
}

bool setLogMask(int32_t mask) {
  if (tDelivering || (mask & ~kAllLevels) != 0)
    return false;
  LogState& state = logState();
  std::unique_lock<std::shared_mutex> lock(state.mMutex);
  state.mMask.store(mask);
  return true;
}

void forceDisableLogging() { logState().mForcedOff.store(true); }

bool isLogLevelEnabled(mireloLogLevel_t level) {
  const LogState& state = logState();
  return !state.mForcedOff.load() && (state.mMask.load() & level) != 0 &&
         !tDelivering;
}

void logMessage(mireloLogLevel_t level, const char* function, const char* message) {
  if (!isLogLevelEnabled(level))
    return;
  LogState& state = logState();
  std::shared_lock<std::shared_mutex> lock(state.mMutex);
  // The mask may have changed while this thread waited for the lock.
  if ((state.mMask.load() & level) == 0)
    return;
  DeliveryScope delivering;
  try {
    if (state.mCallback != nullptr)
      state.mCallback(static_cast<int32_t>(level), orEmpty(function), orEmpty(message));
    else
      std::fprintf(stderr, "[mirelo %s] %s: %s\n", levelName(level), orEmpty(function),
                   orEmpty(message));
  } catch (...) {
    // A failing callback must not change the outcome of the call that logged.
  }
}

void logFormatted(mireloLogLevel_t level, const char* function, const char* format,
                  ...) {
  if (!isLogLevelEnabled(level))
    return;
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  logMessage(level, function, message);
}

} // namespace mirelo::emulator
