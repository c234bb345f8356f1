// Owners of raw device and host buffers for the test programs, and copies
// between them. Every failure of the GPU runtime ends the process with
// status 1: a test cannot go on without its buffers.
#ifndef MIRELO_TEST_NUV_RESOURCE_HPP
#define MIRELO_TEST_NUV_RESOURCE_HPP

#include <cstdint>
#include <memory>

#include "common.hpp"

namespace mirelo {

struct NuvResource {
  using DevicePtrT = std::unique_ptr<void, DeviceDeleter>;
  using HostPtrT = std::unique_ptr<void, HostDeleter>;

  // A negative byte count is refused as the runtime refuses an invalid
  // value: the fatal check ends the process. It is never widened into a
  // huge unsigned size.

  static DevicePtrT allocDevice(int64_t numBytes);
  /// Releases the old buffer before the new one is requested, so at most one
  /// exists at a time; the old contents are lost.
  static void reallocDevice(DevicePtrT &devicePtr, int64_t numBytes);

  /// Uninitialised bytes. Failure raises std::bad_alloc (a negative count
  /// std::bad_array_new_length).
  static HostPtrT allocHost(int64_t numBytes);
  static void reallocHost(HostPtrT &hostPtr, int64_t numBytes);

  /// The device buffer first: a device failure leaves the host buffer alone.
  static void reallocDeviceHostPair(DevicePtrT &devicePtr, HostPtrT &hostPtr,
                                    int64_t numBytes);

  // The caller guarantees that both buffers hold numBytes bytes.
  static void copyData(HostPtrT &dst, const DevicePtrT &src, int64_t numBytes);
  static void copyData(DevicePtrT &dst, const HostPtrT &src, int64_t numBytes);
  static void copyData(HostPtrT &dst, const HostPtrT &src, int64_t numBytes);
  static void copyData(DevicePtrT &dst, const DevicePtrT &src, int64_t numBytes);
};

} // namespace mirelo

#endif // MIRELO_TEST_NUV_RESOURCE_HPP
