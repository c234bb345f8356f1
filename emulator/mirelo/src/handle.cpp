// Library handles: creation on the calling thread's current device.
#include <cstdlib>
#include <cstring>
#include <new>

#include "context.hpp"
#include "live_objects.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"

namespace mirelo::emulator {
namespace {

LiveObjects<mireloContext>& liveHandles() {
  // The set is created on the heap and never destroyed, so it stays usable even from calls made
  // while static objects are being torn down.
  static auto* sHandles = new LiveObjects<mireloContext>();
  return *sHandles;
}

// The emulator's stand-in for a device the library has no kernels for.
bool archMismatchRequested() {
  const char* value = std::getenv("MIRELO_EMULATOR_ARCH_MISMATCH");
  // Any non-empty value except "0" turns this on; for example "1" or "yes" does, while "" or "0"
  // does not.
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

bool isLiveHandle(mireloHandle_t handle) {
  return handle != nullptr && liveHandles().contains(handle);
}

} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloCreate(mireloHandle_t* handle) {
  static constexpr const char* kFunction = "mireloCreate";
  if (handle == nullptr) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, kFunction, "handle pointer is null");
    return MIRELO_STATUS_INVALID_VALUE;
  }
  *handle = nullptr;

  // The output is set to null beforehand, so every failure below leaves the caller's handle null.
  int device = -1;
  const nuvError_t error = nuvGetDevice(&device);
  if (error != nuvSuccess) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kFunction, "no current device: %s",
                 nuvGetErrorString(error));
    return MIRELO_STATUS_NUV_ERROR;
  }
  // The device query runs first, so a missing device is reported in preference to this refusal.
  if (archMismatchRequested()) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kFunction,
                 "device %d is not supported by this library", device);
    return MIRELO_STATUS_ARCH_MISMATCH;
  }

  auto* context = new (std::nothrow) mireloContext{device};
  if (context == nullptr)
    return MIRELO_STATUS_ALLOC_FAILED;
  // A context the registry cannot record is deleted at once, so no unregistered handle ever
  // escapes.
  if (!liveHandles().add(context)) {
    delete context;
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  *handle = context;
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t mireloDestroy(mireloHandle_t handle) {
  // Destroying a null handle does nothing and succeeds.
  if (handle == nullptr)
    return MIRELO_STATUS_SUCCESS;
  // Removing the handle from the registry before deleting it means a second destroy of the same
  // handle is refused with a log message and is not freed twice.
  if (!liveHandles().remove(handle)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, "mireloDestroy",
               "not a live handle (already destroyed?)");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  delete handle;
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
