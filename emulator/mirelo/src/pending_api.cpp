// Calls whose work the emulator does not perform yet: the kernel cache.
//
// Each checks the arguments whose refusal does not depend on that work
// (handles, out-pointers, buffers, file names) and then answers
// MIRELO_STATUS_NOT_SUPPORTED, which callers treat as "this device cannot
// run it" rather than as a result. No call here reports success for work it
// did not do, and none writes an out-parameter.
#include <initializer_list>

#include "context.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"

using namespace mirelo::emulator;

namespace {

mireloStatus_t notInitialized(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is not initialized", what);
  return MIRELO_STATUS_NOT_INITIALIZED;
}

mireloStatus_t invalidValue(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is null or out of range", what);
  return MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t notSupported(const char* function) {
  logMessage(MIRELO_LOG_LEVEL_ERROR, function,
             "not supported by the host emulator of the library");
  return MIRELO_STATUS_NOT_SUPPORTED;
}

// A pointer a call needs, named for the log.
struct Required {
  const void* pointer;
  const char* what;
};

// The argument checks every call here shares, in the order callers see
// their refusals: a live handle, then the objects the call works on or
// writes (NOT_INITIALIZED when absent), then the buffers or file names it
// reads or writes (INVALID_VALUE when absent).
mireloStatus_t checkArguments(const char* function, mireloHandle_t handle,
                              std::initializer_list<Required> objects,
                              std::initializer_list<Required> buffers = {}) {
  if (!isLiveHandle(handle))
    return notInitialized(function, "handle");
  for (const Required& object : objects)
    if (object.pointer == nullptr)
      return notInitialized(function, object.what);
  for (const Required& buffer : buffers)
    if (buffer.pointer == nullptr)
      return invalidValue(function, buffer.what);
  return MIRELO_STATUS_SUCCESS;
}

// checkArguments, then the refusal of the work itself.
mireloStatus_t refuseAfterChecks(const char* function, mireloHandle_t handle,
                                 std::initializer_list<Required> objects,
                                 std::initializer_list<Required> buffers = {}) {
  const mireloStatus_t status = checkArguments(function, handle, objects, buffers);
  return status != MIRELO_STATUS_SUCCESS ? status : notSupported(function);
}

} // namespace

extern "C" {

mireloStatus_t mireloWriteKernelCacheToFile(mireloHandle_t handle,
                                            const char filename[]) {
  return refuseAfterChecks("mireloWriteKernelCacheToFile", handle, {},
                           {{filename, "file name"}});
}

mireloStatus_t mireloReadKernelCacheFromFile(mireloHandle_t handle,
                                             const char filename[]) {
  return refuseAfterChecks("mireloReadKernelCacheFromFile", handle, {},
                           {{filename, "file name"}});
}

} // extern "C"
