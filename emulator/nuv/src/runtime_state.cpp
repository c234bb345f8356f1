/*
 * Holds the emulator's shared state behind singletons. Allocations are kept in a map keyed by base
 * address, with a byte count per device, so any pointer can be traced to the allocation holding
 * it. Streams map to shared queues of host work that runs only when some thread synchronizes. The
 * table mutex guards the maps and each queue's work and failure, while a queue's run mutex orders
 * its draining.
 */
#include "runtime_state.hpp"

#include <cstdlib>
#include <iterator>
#include <new>

#include "device_visibility.hpp"

namespace nuv::emulator {

const std::vector<int>& visibleDevices() {
  // Initialised once, on the first call, from the environment at that moment; later changes to
  // either variable are not seen.
  static const std::vector<int> sDevices = selectVisibleDevices(
      std::getenv("KOLT_VISIBLE_DEVICES"), std::getenv("NUV_VISIBLE_DEVICES"));
  return sDevices;
}

int visibleDeviceCount() { return static_cast<int>(visibleDevices().size()); }

int& currentDeviceOfThisThread() {
  thread_local int tDevice = 0;
  return tDevice;
}

AllocationTable& AllocationTable::instance() {
  // Never destroyed: memory may be freed from static destructors of other
  // libraries after this one's would have run.
  static AllocationTable* sTable = new AllocationTable();
  return *sTable;
}

void* AllocationTable::allocate(int device, size_t size) {
  std::lock_guard<std::mutex> lock(mMutex);
  size_t& inUse = mBytesInUse[device];
  // Written as a subtraction, which cannot overflow because inUse never exceeds the limit; with
  // 100 bytes left, a request of 200 is refused.
  if (size > kDeviceMemoryBytes - inUse)
    return nullptr;
  // Rounds up to the alignment, e.g. 300 becomes 512, while the budget is charged the requested
  // 300.
  const size_t rounded = (size + kAllocationAlignment - 1) / kAllocationAlignment *
                         kAllocationAlignment;
  void* ptr = ::operator new(rounded, std::align_val_t(kAllocationAlignment),
                             std::nothrow);
  if (ptr == nullptr)
    return nullptr;
  try {
    mAllocations.emplace(reinterpret_cast<uintptr_t>(ptr), Allocation{size, device});
  } catch (const std::bad_alloc&) {
    ::operator delete(ptr, std::align_val_t(kAllocationAlignment));
    return nullptr;
  }
  inUse += size;
  return ptr;
}

bool AllocationTable::release(void* ptr) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto found = mAllocations.find(reinterpret_cast<uintptr_t>(ptr));
  if (found == mAllocations.end())
    return false;
  mBytesInUse[found->second.mDevice] -= found->second.mSize;
  mAllocations.erase(found);
  ::operator delete(ptr, std::align_val_t(kAllocationAlignment));
  return true;
}

bool AllocationTable::containsRange(const void* ptr, size_t count) const {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(ptr);
  std::lock_guard<std::mutex> lock(mMutex);
  // upper_bound gives the first base above ptr, so its predecessor is the highest base at or below
  // it, the only allocation that can hold ptr.
  auto after = mAllocations.upper_bound(begin);
  if (after == mAllocations.begin())
    return false;
  const auto& [base, allocation] = *std::prev(after);
  const uintptr_t offset = begin - base;
  // For a 300-byte allocation at base B and ptr at B+256, the offset is 256, so a count of 44 fits
  // and 45 does not.
  return offset <= allocation.mSize && count <= allocation.mSize - offset;
}

StreamTable& StreamTable::instance() {
  static StreamTable* sTable = new StreamTable();
  return *sTable;
}

namespace {

// Set while this thread runs enqueued work: such work must not wait for
// streams, and if it tries, the wait returns at once instead of hanging on
// the run lock this thread already holds.
thread_local bool tRunningHostWork = false;

} // namespace

nuvStream_t StreamTable::create(int device, unsigned int flags) {
  nuvStream_t stream = new (std::nothrow) nuvStreamOpaque{device, flags};
  if (stream == nullptr)
    return nullptr;
  try {
    auto queue = std::make_shared<Queue>();
    queue->mBlocking = (flags & nuvStreamNonBlocking) == 0;
    std::lock_guard<std::mutex> lock(mMutex);
    mStreams.emplace(stream, std::move(queue));
  } catch (const std::bad_alloc&) {
    delete stream;
    return nullptr;
  }
  return stream;
}

bool StreamTable::isLive(nuvStream_t stream) const { return queueOf(stream) != nullptr; }

std::shared_ptr<StreamTable::Queue> StreamTable::queueOf(nuvStream_t stream) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto found = mStreams.find(stream);
  return found == mStreams.end() ? nullptr : found->second;
}

nuvError_t StreamTable::enqueue(nuvStream_t stream, nuvHostFn_t fn, void* userData) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto found = mStreams.find(stream);
  if (found == mStreams.end())
    return nuvErrorInvalidResourceHandle;
  try {
    found->second->mWork.push_back({fn, userData});
  } catch (const std::bad_alloc&) {
    return nuvErrorMemoryAllocation;
  }
  return nuvSuccess;
}

void StreamTable::runPending(Queue& queue) {
  // Lets host work call a synchronisation without deadlocking on the run mutex its thread holds;
  // the awaited work is then simply not run.
  if (tRunningHostWork)
    return;
  std::lock_guard<std::mutex> running(queue.mRunMutex);
  for (;;) {
    PendingWork work;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Work enqueued while the queue drains, even by the running work itself, is taken in the
      // same pass, since the queue is checked again each round.
      if (queue.mWork.empty())
        return;
      work = queue.mWork.front();
      queue.mWork.pop_front();
    }
    tRunningHostWork = true;
    // The table mutex is not held while the work runs, so the work may enqueue or create streams.
    const nuvError_t result = work.mFn(work.mUserData);
    tRunningHostWork = false;
    if (result != nuvSuccess) {
      std::lock_guard<std::mutex> lock(mMutex);
      // Only the first failure is kept until takeFailure clears it.
      if (queue.mFailure == nuvSuccess)
        queue.mFailure = result;
    }
  }
}

nuvError_t StreamTable::takeFailure(Queue& queue) {
  std::lock_guard<std::mutex> lock(mMutex);
  const nuvError_t failure = queue.mFailure;
  queue.mFailure = nuvSuccess;
  return failure;
}

nuvError_t StreamTable::synchronize(nuvStream_t stream) {
  const std::shared_ptr<Queue> queue = queueOf(stream);
  if (queue == nullptr)
    return nuvErrorInvalidResourceHandle;
  runPending(*queue);
  return takeFailure(*queue);
}

nuvError_t StreamTable::synchronizeAll(bool blockingOnly, bool report) {
  // Queues are copied out under the lock and drained without it, so streams created or destroyed
  // meanwhile do not disturb the loop.
  std::vector<std::shared_ptr<Queue>> queues;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& [stream, queue] : mStreams)
      if (!blockingOnly || queue->mBlocking)
        queues.push_back(queue);
  }
  nuvError_t first = nuvSuccess;
  for (const std::shared_ptr<Queue>& queue : queues) {
    runPending(*queue);
    if (report) {
      const nuvError_t failure = takeFailure(*queue);
      // The map is ordered by handle address, so that order decides which failure counts as first;
      // later failures are still cleared.
      if (first == nuvSuccess)
        first = failure;
    }
  }
  return first;
}

nuvError_t StreamTable::destroy(nuvStream_t stream) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mStreams.find(stream);
    if (found == mStreams.end())
      return nuvErrorInvalidResourceHandle;
    // Erasing first makes later enqueue or synchronize calls fail with an invalid handle, and the
    // moved shared pointer keeps the queue alive while it drains.
    queue = std::move(found->second);
    mStreams.erase(found);
  }
  // No one can enqueue any more; what is there still runs.
  runPending(*queue);
  delete stream;
  return takeFailure(*queue);
}

} // namespace nuv::emulator
