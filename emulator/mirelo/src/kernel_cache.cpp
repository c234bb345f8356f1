// The kernel cache of a handle and the two calls that save and load it.
#include "kernel_cache.hpp"

#include <new>

#include "context.hpp"
#include "kernel_cache_file.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"

namespace mirelo::emulator {

void KernelCache::add(const std::string& name) {
  // The set ignores a name it already holds, so adding a kernel twice keeps one entry.
  std::lock_guard<std::mutex> lock(mMutex);
  mNames.insert(name);
}

std::vector<std::string> KernelCache::names() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Returns a copy in the set's sorted order, taken under the lock, so callers can use it while
  // other threads keep adding.
  return {mNames.begin(), mNames.end()};
}

const char* KernelCache::writeToFile(const char* path) const {
  // The file is written from that snapshot, outside the lock; the returned text gives the reason
  // for a failure, and null means success.
  return writeKernelCacheFile(path, names());
}

const char* KernelCache::readFromFile(const char* path, size_t& added) {
  std::vector<std::string> loaded;
  // The file is read before the lock is taken, and a failure returns before the cache is touched.
  if (const char* why = readKernelCacheFile(path, loaded))
    return why;
  std::lock_guard<std::mutex> lock(mMutex);
  // Merged into a copy, so that running out of memory leaves the cache as
  // it was.
  std::set<std::string> merged = mNames;
  size_t fresh = 0;
  for (std::string& name : loaded)
    fresh += merged.insert(std::move(name)).second ? 1 : 0;
  mNames.swap(merged);
  added = fresh;
  return nullptr;
}

} // namespace mirelo::emulator

using namespace mirelo::emulator;

namespace {

// A missing handle is refused before a missing file name, whatever the file.
mireloStatus_t checkArguments(const char* function, mireloHandle_t handle,
                              const char* filename) {
  // A dead handle is refused first, even when the file name is also null.
  if (!isLiveHandle(handle)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, function, "handle is not initialized");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  if (filename == nullptr) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, function, "file name is null");
    return MIRELO_STATUS_INVALID_VALUE;
  }
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t ioError(const char* function, const char* filename, const char* why) {
  // The file name and the reason from the cache's file code both go into the log; the status is
  // always an I/O error.
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "kernel cache file '%s': %s", filename, why);
  return MIRELO_STATUS_IO_ERROR;
}

} // namespace

extern "C" {

mireloStatus_t mireloWriteKernelCacheToFile(mireloHandle_t handle, const char filename[]) {
  static constexpr const char* kFunction = "mireloWriteKernelCacheToFile";
  if (const mireloStatus_t status = checkArguments(kFunction, handle, filename);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  try {
    // The write's own failures come back as a reason string; running out of memory while taking
    // the snapshot or writing is reported separately.
    if (const char* why = handle->mKernelCache.writeToFile(filename))
      return ioError(kFunction, filename, why);
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t mireloReadKernelCacheFromFile(mireloHandle_t handle, const char filename[]) {
  static constexpr const char* kFunction = "mireloReadKernelCacheFromFile";
  if (const mireloStatus_t status = checkArguments(kFunction, handle, filename);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  try {
    size_t added = 0;
    if (const char* why = handle->mKernelCache.readFromFile(filename, added))
      return ioError(kFunction, filename, why);
    // The count is logged only on success, at the heuristics trace level, so a failed read leaves
    // both the cache and this log untouched.
    logFormatted(MIRELO_LOG_LEVEL_HEURISTICS_TRACE, kFunction,
                 "kernel cache file '%s': %zu kernels new to the handle", filename, added);
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
