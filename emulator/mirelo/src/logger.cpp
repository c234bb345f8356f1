#include "mirelo_logger.hpp"

#include "log_dispatch.hpp"
#include "mirelo.h"

namespace mirelo {

Logger::Logger() = default;
Logger::~Logger() = default;

std::unique_ptr<Logger>& Logger::instance() {
  static std::unique_ptr<Logger> sInstance = std::make_unique<Logger>();
  return sInstance;
}

mireloStatus_t Logger::logError(const char* context, const char* message) {
  emulator::logMessage(MIRELO_LOG_LEVEL_ERROR, context, message);
  return MIRELO_STATUS_SUCCESS;
}

} // namespace mirelo

extern "C" {

// From inside a callback the setters would wait for the delivery that is
// running them; they refuse instead of hanging the caller.
mireloStatus_t mireloLoggerSetCallback(mireloLoggerCallback_t callback) {
  return mirelo::emulator::setLogCallback(callback) ? MIRELO_STATUS_SUCCESS
                                                    : MIRELO_STATUS_NOT_SUPPORTED;
}

mireloStatus_t mireloLoggerSetMask(int32_t mask) {
  if (mirelo::emulator::isDeliveringOnThisThread())
    return MIRELO_STATUS_NOT_SUPPORTED;
  return mirelo::emulator::setLogMask(mask) ? MIRELO_STATUS_SUCCESS
                                            : MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t mireloLoggerForceDisable(void) {
  mirelo::emulator::forceDisableLogging();
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
