// Process-wide state of the nuv runtime emulator: the visible devices, the
// calling thread's current device, live allocations and live streams with
// their pending work.
#ifndef NUV_EMULATOR_RUNTIME_STATE_HPP
#define NUV_EMULATOR_RUNTIME_STATE_HPP

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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

// Live streams and the host work enqueued on them. Work runs in enqueue
// order on whichever thread waits for its stream; a failure stays with the
// stream until a synchronisation reports it.
class StreamTable {
public:
  static StreamTable& instance();

  nuvStream_t create(int device, unsigned int flags);
  bool isLive(nuvStream_t stream) const;
  // nuvErrorInvalidResourceHandle when the stream is not live,
  // nuvErrorMemoryAllocation when its queue cannot grow.
  nuvError_t enqueue(nuvStream_t stream, nuvHostFn_t fn, void* userData);
  // Runs the stream's pending work, then reports and clears its failure.
  // nuvErrorInvalidResourceHandle when the stream is not live.
  nuvError_t synchronize(nuvStream_t stream);
  // Runs the pending work of every stream, or of the blocking ones only.
  // With `report`, also reports and clears the first failure found.
  nuvError_t synchronizeAll(bool blockingOnly, bool report);
  // Runs the pending work, then destroys the stream; reports its failure.
  nuvError_t destroy(nuvStream_t stream);

private:
  struct PendingWork {
    nuvHostFn_t mFn;
    void* mUserData;
  };
  struct Queue {
    bool mBlocking = true;
    // Held while the work of this stream runs, so that two waiting threads
    // never run one stream's work out of order.
    std::mutex mRunMutex;
    // Guarded by StreamTable::mMutex, like the failure.
    std::deque<PendingWork> mWork;
    nuvError_t mFailure = nuvSuccess;
  };

  std::shared_ptr<Queue> queueOf(nuvStream_t stream) const;
  void runPending(Queue& queue);
  nuvError_t takeFailure(Queue& queue);

  mutable std::mutex mMutex;
  // Shared, so that a queue outlives a concurrent destroy while it drains.
  std::map<nuvStream_t, std::shared_ptr<Queue>> mStreams;
};

} // namespace nuv::emulator

#endif // NUV_EMULATOR_RUNTIME_STATE_HPP
