// The owner of one block of device memory holding a host vector's elements.
#ifndef MIRELO_TEST_DEVICE_BUFFER_HPP
#define MIRELO_TEST_DEVICE_BUFFER_HPP

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "nuv_check.hpp"
#include "nuv_runtime.h"

namespace mirelo_test {

/// Allocates on the calling thread's current device and uploads at
/// construction, frees at destruction. Every runtime failure but the release
/// ends the process with status 1. Neither copied nor moved: holders that
/// pass buffers around keep them in a std::unique_ptr.
template <typename T> struct DeviceBuffer {
  T *ptr = nullptr;
  size_t count = 0;

  explicit DeviceBuffer(const std::vector<T> &host) : count(host.size()) {
    MIRELO_CHECK_NUV_ERROR(nuvMalloc(reinterpret_cast<void **>(&ptr), count * sizeof(T)));
    write(host);
  }

  ~DeviceBuffer() {
    if (ptr != nullptr)
      nuvFree(ptr);
  }

  DeviceBuffer(const DeviceBuffer &) = delete;
  DeviceBuffer &operator=(const DeviceBuffer &) = delete;

  /// Uploads exactly `count` elements, the first ones of \p host, whatever
  /// its length. A shorter \p host ends the process with status 1, naming
  /// both counts, instead of being read past its end.
  void write(const std::vector<T> &host) {
    if (host.size() < count) {
      std::fprintf(stderr,
                   "DeviceBuffer::write: the host vector holds %zu elements, "
                   "the buffer %zu\n",
                   host.size(), count);
      std::exit(1);
    }
    MIRELO_CHECK_NUV_ERROR(
        nuvMemcpy(ptr, host.data(), count * sizeof(T), nuvMemcpyHostToDevice));
  }

  /// A blocking copy of the device contents. It waits for no stream: the
  /// caller synchronises the stream of the work that wrote the buffer.
  std::vector<T> read() const {
    std::vector<T> host(count);
    MIRELO_CHECK_NUV_ERROR(
        nuvMemcpy(host.data(), ptr, count * sizeof(T), nuvMemcpyDeviceToHost));
    return host;
  }
};

} // namespace mirelo_test

#endif // MIRELO_TEST_DEVICE_BUFFER_HPP
