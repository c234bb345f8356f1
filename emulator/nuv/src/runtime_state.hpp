// Process-wide state of the nuv runtime emulator: the visible devices, the
// calling thread's current device, live allocations and live streams.
#ifndef NUV_EMULATOR_RUNTIME_STATE_HPP
#define NUV_EMULATOR_RUNTIME_STATE_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "nuv_runtime.h"

// The record behind an nuvStream_t.
struct nuvStreamOpaque {
  int mDevice;
  unsigned int mFlags;
};

namespace nuv::emulator {

// Memory each emulated device offers, in bytes.
inline constexpr size_t kDeviceMemoryBytes = size_t{16} << 30;
// Alignment of every allocation, as device allocators guarantee.
inline constexpr size_t kAllocationAlignment = 256;

// The visible devices, fixed on first use from the environment.
const std::vector<int>& visibleDevices();
int visibleDeviceCount();

// The calling thread's current device (0 until it selects another).
int& currentDeviceOfThisThread();

// Live device allocations. Every device-side address handed to a copy or a
// fill is checked against it, so a stray pointer is refused instead of
// corrupting host memory.
class AllocationTable {
public:
  static AllocationTable& instance();

  // Null when the device has not enough memory left or the host refuses.
  void* allocate(int device, size_t size);
  // False when `ptr` is not the start of a live allocation.
  bool release(void* ptr);
  // True when [ptr, ptr + count) lies inside one live allocation.
  bool containsRange(const void* ptr, size_t count) const;

private:
  struct Allocation {
    size_t mSize;
    int mDevice;
  };
  mutable std::mutex mMutex;
  std::map<uintptr_t, Allocation> mAllocations;
  std::map<int, size_t> mBytesInUse;
};

class StreamTable {
public:
  static StreamTable& instance();

  nuvStream_t create(int device, unsigned int flags);
  bool isLive(nuvStream_t stream) const;
  bool destroy(nuvStream_t stream);

private:
  mutable std::mutex mMutex;
  std::set<nuvStream_t> mStreams;
};

} // namespace nuv::emulator

#endif // NUV_EMULATOR_RUNTIME_STATE_HPP
