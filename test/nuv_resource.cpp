/*
 * Allocates device buffers through the GPU runtime and host buffers through global operator new,
 * gives each to a unique_ptr owner with the deleter types from common.hpp, and copies bytes
 * between them. Device allocations and copies pass their byte count through checkedByteCount,
 * while allocHost throws on a negative count instead of ending the process. Each copyData overload
 * only picks the runtime's copy direction from its pointer types and forwards to copy.
 */
#include "nuv_resource.hpp"

#include <new>

#include "nuv_check.hpp"

namespace mirelo {
namespace {

// A negative count reaches the runtime as an invalid value, never as the
// huge size its conversion to size_t would give.
size_t checkedByteCount(int64_t numBytes, const char *file, int line) {
  if (numBytes < 0)
    reportNuvFailure(nuvErrorInvalidValue, file, line);
  return static_cast<size_t>(numBytes);
}

void copy(void *dst, const void *src, int64_t numBytes, nuvMemcpyKind kind) {
  size_t bytes = checkedByteCount(numBytes, __FILE__, __LINE__);
  // A runtime failure ends the process, reporting this line of this file.
  MIRELO_CHECK_NUV_ERROR(nuvMemcpy(dst, src, bytes, kind));
}

} // namespace

NuvResource::DevicePtrT NuvResource::allocDevice(int64_t numBytes) {
  size_t bytes = checkedByteCount(numBytes, __FILE__, __LINE__);
  void *data = nullptr;
  MIRELO_CHECK_NUV_ERROR(nuvMalloc(&data, bytes));
  return DevicePtrT(data);
}

void NuvResource::reallocDevice(DevicePtrT &devicePtr, int64_t numBytes) {
  devicePtr.reset();
  devicePtr = allocDevice(numBytes);
}

NuvResource::HostPtrT NuvResource::allocHost(int64_t numBytes) {
  if (numBytes < 0)
    throw std::bad_array_new_length();
  // A count of 0 still yields a distinct non-null pointer from operator new.
  return HostPtrT(::operator new(static_cast<size_t>(numBytes)));
}

void NuvResource::reallocHost(HostPtrT &hostPtr, int64_t numBytes) {
  hostPtr.reset();
  hostPtr = allocHost(numBytes);
}

void NuvResource::reallocDeviceHostPair(DevicePtrT &devicePtr, HostPtrT &hostPtr,
                                        int64_t numBytes) {
  reallocDevice(devicePtr, numBytes);
  reallocHost(hostPtr, numBytes);
}

void NuvResource::copyData(HostPtrT &dst, const DevicePtrT &src, int64_t numBytes) {
  // Only the static pointer types choose the direction; nothing checks where the pointers really
  // point.
  copy(dst.get(), src.get(), numBytes, nuvMemcpyDeviceToHost);
}

void NuvResource::copyData(DevicePtrT &dst, const HostPtrT &src, int64_t numBytes) {
  copy(dst.get(), src.get(), numBytes, nuvMemcpyHostToDevice);
}

void NuvResource::copyData(HostPtrT &dst, const HostPtrT &src, int64_t numBytes) {
  copy(dst.get(), src.get(), numBytes, nuvMemcpyHostToHost);
}

void NuvResource::copyData(DevicePtrT &dst, const DevicePtrT &src, int64_t numBytes) {
  copy(dst.get(), src.get(), numBytes, nuvMemcpyDeviceToDevice);
}

} // namespace mirelo
