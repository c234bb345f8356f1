#include "runtime_state.hpp"

#include <cstdlib>
#include <iterator>
#include <new>

#include "device_visibility.hpp"

namespace nuv::emulator {

const std::vector<int>& visibleDevices() {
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
  if (size > kDeviceMemoryBytes - inUse)
    return nullptr;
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
  auto after = mAllocations.upper_bound(begin);
  if (after == mAllocations.begin())
    return false;
  const auto& [base, allocation] = *std::prev(after);
  const uintptr_t offset = begin - base;
  return offset <= allocation.mSize && count <= allocation.mSize - offset;
}

StreamTable& StreamTable::instance() {
  static StreamTable* sTable = new StreamTable();
  return *sTable;
}

nuvStream_t StreamTable::create(int device, unsigned int flags) {
  nuvStream_t stream = new (std::nothrow) nuvStreamOpaque{device, flags};
  if (stream == nullptr)
    return nullptr;
  std::lock_guard<std::mutex> lock(mMutex);
  try {
    mStreams.insert(stream);
  } catch (const std::bad_alloc&) {
    delete stream;
    return nullptr;
  }
  return stream;
}

bool StreamTable::isLive(nuvStream_t stream) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mStreams.count(stream) != 0;
}

bool StreamTable::destroy(nuvStream_t stream) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mStreams.erase(stream) == 0)
    return false;
  delete stream;
  return true;
}

} // namespace nuv::emulator
