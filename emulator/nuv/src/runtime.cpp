// The nuv runtime interface over host memory. Every call finishes its work
// before it returns, except host work enqueued on a created stream, which
// runs when something waits for that stream.
#include <cstdio>
#include <cstring>

#include "nuv_runtime.h"
#include "runtime_state.hpp"

using namespace nuv::emulator;

namespace {

bool isVisibleDevice(int device) {
  return device >= 0 && device < visibleDeviceCount();
}

// True only when the whole range lies in one live allocation, so a range spanning two adjacent
// allocations is refused.
bool isDeviceRange(const void* ptr, size_t count) {
  return AllocationTable::instance().containsRange(ptr, count);
}

// Default-stream work starts after the work of the streams that block it.
void waitForBlockingStreams() {
  StreamTable::instance().synchronizeAll(/*blockingOnly=*/true, /*report=*/false);
}

} // namespace

extern "C" {

// Codes outside the listed cases fall through the switch to the final return.
const char* nuvGetErrorString(nuvError_t error) {
  switch (error) {
  case nuvSuccess:
    return "no error";
  case nuvErrorInvalidValue:
    return "invalid argument";
  case nuvErrorMemoryAllocation:
    return "out of memory";
  case nuvErrorNoDevice:
    return "no device is visible";
  case nuvErrorInvalidDevice:
    return "invalid device ordinal";
  case nuvErrorInvalidDevicePointer:
    return "invalid device pointer";
  case nuvErrorInvalidMemcpyDirection:
    return "invalid copy direction";
  case nuvErrorInvalidResourceHandle:
    return "invalid resource handle";
  case nuvErrorUnknown:
    return "unknown error";
  case nuvErrorLaunchFailure:
    return "work enqueued on a stream failed";
  }
  return "unrecognised error code";
}

nuvError_t nuvGetDeviceCount(int* count) {
  if (count == nullptr)
    return nuvErrorInvalidValue;
  *count = visibleDeviceCount();
  // The count is written even when it is zero, alongside the no-device error.
  return *count == 0 ? nuvErrorNoDevice : nuvSuccess;
}

nuvError_t nuvGetDevice(int* device) {
  if (device == nullptr)
    return nuvErrorInvalidValue;
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  *device = currentDeviceOfThisThread();
  return nuvSuccess;
}

nuvError_t nuvSetDevice(int device) {
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  if (!isVisibleDevice(device))
    return nuvErrorInvalidDevice;
  // The selection is per thread; other threads keep their own current device.
  currentDeviceOfThisThread() = device;
  return nuvSuccess;
}

nuvError_t nuvGetDevicePropertiesR0600(nuvDeviceProp_tR0600* props, int device) {
  if (props == nullptr)
    return nuvErrorInvalidValue;
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  if (!isVisibleDevice(device))
    return nuvErrorInvalidDevice;
  std::memset(props, 0, sizeof(*props));
  // The name carries the physical ordinal: with NUV_VISIBLE_DEVICES set to "1", visible device 0
  // is named "nuv host emulator device 1".
  std::snprintf(props->name, sizeof(props->name), "nuv host emulator device %d",
                visibleDevices()[device]);
  std::snprintf(props->archName, sizeof(props->archName), "%s", "nuvemu1");
  props->totalGlobalMem = kDeviceMemoryBytes;
  props->warpSize = 64;
  props->multiProcessorCount = 8;
  props->maxThreadsPerBlock = 1024;
  props->major = 1;
  props->minor = 0;
  return nuvSuccess;
}

nuvError_t nuvDeviceSynchronize(void) {
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  // Drains every stream, blocking or not, and returns the first failure found while clearing the
  // failure of each stream it visits.
  return StreamTable::instance().synchronizeAll(/*blockingOnly=*/false, /*report=*/true);
}

nuvError_t nuvMalloc(void** ptr, size_t size) {
  if (ptr == nullptr)
    return nuvErrorInvalidValue;
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  // A zero-byte request succeeds with a null pointer and takes nothing from the device's budget.
  if (size == 0) {
    *ptr = nullptr;
    return nuvSuccess;
  }
  void* allocation =
      AllocationTable::instance().allocate(currentDeviceOfThisThread(), size);
  if (allocation == nullptr)
    return nuvErrorMemoryAllocation;
  *ptr = allocation;
  return nuvSuccess;
}

nuvError_t nuvFree(void* ptr) {
  if (ptr == nullptr)
    return nuvSuccess;
  // Pending work on all streams runs before the memory goes, so work enqueued earlier still finds
  // it; failures stay with their streams.
  StreamTable::instance().synchronizeAll(/*blockingOnly=*/false, /*report=*/false);
  return AllocationTable::instance().release(ptr) ? nuvSuccess
                                                  : nuvErrorInvalidDevicePointer;
}

nuvError_t nuvMemcpy(void* dst, const void* src, size_t count, nuvMemcpyKind kind) {
  // The direction is checked first, so a bad direction is refused even for a zero-byte copy.
  if (kind < nuvMemcpyHostToHost || kind > nuvMemcpyDeviceToDevice)
    return nuvErrorInvalidMemcpyDirection;
  if (count == 0)
    return nuvSuccess;
  if (dst == nullptr || src == nullptr)
    return nuvErrorInvalidValue;
  // Blocking streams' work runs before the ranges are checked, so the check sees allocations that
  // work made or released.
  waitForBlockingStreams();
  const bool dstOnDevice =
      kind == nuvMemcpyHostToDevice || kind == nuvMemcpyDeviceToDevice;
  const bool srcOnDevice =
      kind == nuvMemcpyDeviceToHost || kind == nuvMemcpyDeviceToDevice;
  // Only the device sides the direction names are checked; a host-to-host copy checks neither
  // pointer.
  if ((dstOnDevice && !isDeviceRange(dst, count)) ||
      (srcOnDevice && !isDeviceRange(src, count)))
    return nuvErrorInvalidDevicePointer;
  // Device-to-device copies within one allocation may overlap.
  std::memmove(dst, src, count);
  return nuvSuccess;
}

nuvError_t nuvMemset(void* devPtr, int value, size_t count) {
  if (count == 0)
    return nuvSuccess;
  if (devPtr == nullptr)
    return nuvErrorInvalidValue;
  // Unlike nuvMemcpy, the range is checked before blocking streams run.
  if (!isDeviceRange(devPtr, count))
    return nuvErrorInvalidDevicePointer;
  waitForBlockingStreams();
  // memset stores value converted to unsigned char, so 0x1FF fills with 0xFF bytes.
  std::memset(devPtr, value, count);
  return nuvSuccess;
}

nuvError_t nuvStreamCreateWithFlags(nuvStream_t* stream, unsigned int flags) {
  // Only the non-blocking flag may be set; any other bit is refused.
  if (stream == nullptr || (flags & ~nuvStreamNonBlocking) != 0)
    return nuvErrorInvalidValue;
  if (visibleDeviceCount() == 0)
    return nuvErrorNoDevice;
  nuvStream_t created =
      StreamTable::instance().create(currentDeviceOfThisThread(), flags);
  if (created == nullptr)
    return nuvErrorMemoryAllocation;
  *stream = created;
  return nuvSuccess;
}

nuvError_t nuvStreamSynchronize(nuvStream_t stream) {
  if (stream == nullptr) {
    if (visibleDeviceCount() == 0)
      return nuvErrorNoDevice;
    // For the default stream only blocking streams are drained, and no stream failure is reported
    // or cleared.
    waitForBlockingStreams();
    return nuvSuccess;
  }
  return StreamTable::instance().synchronize(stream);
}

nuvError_t nuvStreamDestroy(nuvStream_t stream) {
  // The default stream belongs to the runtime and cannot be destroyed.
  if (stream == nullptr)
    return nuvErrorInvalidResourceHandle;
  return StreamTable::instance().destroy(stream);
}

nuvError_t nuvLaunchHostFunc(nuvStream_t stream, nuvHostFn_t fn, void* userData) {
  if (fn == nullptr)
    return nuvErrorInvalidValue;
  if (stream == nullptr) {
    if (visibleDeviceCount() == 0)
      return nuvErrorNoDevice;
    waitForBlockingStreams();
    // On the default stream the function runs at once on this thread, and its result is returned
    // directly instead of being stored as a stream failure.
    return fn(userData);
  }
  return StreamTable::instance().enqueue(stream, fn, userData);
}

} // extern "C"
