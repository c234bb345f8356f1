// The plan-cache calls of the interface: the checks of their arguments, the
// switch MIRELO_DISABLE_PLAN_CACHE, and the handle's cache behind them.
//
// Argument checks come first and hold whether the cache is on or off. With
// the cache switched off the calls succeed without touching it or any
// file: a read reports 0 lines, and a write leaves whatever file is at the
// path alone rather than replace a saved cache by an empty one.
#include <new>

#include "context.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "plan_cache.hpp"

using namespace mirelo::emulator;

namespace {

mireloStatus_t notInitialized(const char* function) {
  logMessage(MIRELO_LOG_LEVEL_ERROR, function, "handle is not initialized");
  return MIRELO_STATUS_NOT_INITIALIZED;
}

mireloStatus_t invalidValue(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is null or out of range", what);
  return MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t allocFailed(const char* function) {
  logMessage(MIRELO_LOG_LEVEL_ERROR, function, "out of memory");
  return MIRELO_STATUS_ALLOC_FAILED;
}

mireloStatus_t ioError(const char* function, const char* filename, const char* why) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "plan cache file '%s': %s", filename, why);
  return MIRELO_STATUS_IO_ERROR;
}

} // namespace

extern "C" {

mireloStatus_t mireloHandleResizePlanCache(mireloHandle_t handle, uint32_t numCachelines) {
  static constexpr const char* kFunction = "mireloHandleResizePlanCache";
  if (!isLiveHandle(handle))
    return notInitialized(kFunction);
  if (numCachelines == 0)
    return invalidValue(kFunction, "number of cache lines");
  if (PlanCache::isDisabled())
    return MIRELO_STATUS_SUCCESS;
  handle->mPlanCache.resize(numCachelines);
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t mireloHandleWritePlanCacheToFile(mireloHandle_t handle, const char filename[]) {
  static constexpr const char* kFunction = "mireloHandleWritePlanCacheToFile";
  if (!isLiveHandle(handle))
    return notInitialized(kFunction);
  if (filename == nullptr)
    return invalidValue(kFunction, "file name");
  if (PlanCache::isDisabled())
    return MIRELO_STATUS_SUCCESS;
  try {
    if (const char* why = handle->mPlanCache.writeToFile(filename))
      return ioError(kFunction, filename, why);
  } catch (const std::bad_alloc&) {
    return allocFailed(kFunction);
  }
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t mireloHandleReadPlanCacheFromFile(mireloHandle_t handle, const char filename[],
                                                 uint32_t* numCachelinesRead) {
  static constexpr const char* kFunction = "mireloHandleReadPlanCacheFromFile";
  if (!isLiveHandle(handle))
    return notInitialized(kFunction);
  if (filename == nullptr)
    return invalidValue(kFunction, "file name");
  if (numCachelinesRead == nullptr)
    return invalidValue(kFunction, "line count pointer");
  if (PlanCache::isDisabled()) {
    *numCachelinesRead = 0;
    return MIRELO_STATUS_SUCCESS;
  }
  try {
    uint32_t linesRead = 0;
    if (const char* why = handle->mPlanCache.readFromFile(filename, linesRead))
      return ioError(kFunction, filename, why);
    *numCachelinesRead = linesRead;
  } catch (const std::bad_alloc&) {
    return allocFailed(kFunction);
  }
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
