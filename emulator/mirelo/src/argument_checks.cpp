// Refusals shared by the calls of the library.
#include "argument_checks.hpp"

#include "context.hpp"
#include "log_dispatch.hpp"
#include "nuv_runtime.h"

namespace mirelo::emulator {

mireloStatus_t refuseNotInitialized(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is not initialized", what);
  return MIRELO_STATUS_NOT_INITIALIZED;
}

mireloStatus_t refuseInvalidValue(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is null or out of range", what);
  return MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t checkHandleDeviceIsCurrent(const char* function, mireloHandle_t handle) {
  int current = -1;
  // The device query comes first, so a failing query returns NUV_ERROR before the handle is read.
  const nuvError_t error = nuvGetDevice(&current);
  if (error != nuvSuccess) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "no current device: %s",
                 nuvGetErrorString(error));
    return MIRELO_STATUS_NUV_ERROR;
  }
  // Dereferences handle, so it must be non-null here; the device id it was made on is compared
  // with the calling thread's current one.
  if (current != handle->mDevice) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function,
                 "handle device id %d differs from the current device id %d", handle->mDevice,
                 current);
    return MIRELO_STATUS_ARCH_MISMATCH;
  }
  return MIRELO_STATUS_SUCCESS;
}

} // namespace mirelo::emulator
