// The plan cache's recency order: a priority queue whose queued keys can
// change priority in place, and the declarations of the plan cache itself.
#ifndef MIRELO_LIBRARY_PLAN_CACHE_HPP
#define MIRELO_LIBRARY_PLAN_CACHE_HPP

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mirelo {

/// A binary heap of keyed elements whose priorities can be changed while
/// they are queued.
///
/// The element whose priority compares first under \p Compare is the top;
/// with the default std::less that is the smallest priority. \p Compare must
/// be a strict order. A key index finds a queued key's element in average
/// constant time, and the element's own heap position gives the start of the
/// sift, so updateItem costs O(log n) without taking the element out.
///
/// Each element is a separate allocation owned by the heap array: sifting,
/// growing the array and moving the whole queue move only the owning
/// pointers, so the index can hold plain pointers and is never touched by a
/// sift.
///
/// Ties are resolved so that equal priorities never swap: an element equal to
/// its parent stays below it, and a sift down prefers the left child when
/// both children are equal. The queue is not synchronised.
template <typename T, typename PriorityType, typename Compare = std::less<PriorityType>>
class UpdatablePriorityQueue {
public:
  struct Element {
    T key;
    PriorityType priority;
    size_t heapIndex;
  };

  UpdatablePriorityQueue() = default;

  // The index points into the elements this queue owns; a copy would have
  // to rebuild it, and nothing needs one.
  UpdatablePriorityQueue(const UpdatablePriorityQueue&) = delete;
  UpdatablePriorityQueue& operator=(const UpdatablePriorityQueue&) = delete;

  /// Takes over \p other's elements, which stay where they are, so every
  /// index entry stays valid. \p other is left empty and usable.
  UpdatablePriorityQueue(UpdatablePriorityQueue&& other) noexcept(kNothrowMove)
      : mHeapData(std::move(other.mHeapData)), mKeyToElement(std::move(other.mKeyToElement)),
        compare(std::move(other.compare)) {
    other.mHeapData.clear();
    other.mKeyToElement.clear();
  }

  /// Frees this queue's elements and takes over \p other's; \p other is left
  /// empty and usable.
  UpdatablePriorityQueue& operator=(UpdatablePriorityQueue&& other) noexcept(kNothrowMove) {
    if (this != &other) {
      mHeapData = std::move(other.mHeapData);
      mKeyToElement = std::move(other.mKeyToElement);
      compare = std::move(other.compare);
      other.mHeapData.clear();
      other.mKeyToElement.clear();
    }
    return *this;
  }

  ~UpdatablePriorityQueue() = default;

  /// Queues \p key with \p priority. \p key must not be queued: the index is
  /// not searched first, so a second push of a queued key leaves two
  /// elements of that key, with the index naming only the newer one.
  void push(const T& key, const PriorityType& priority) {
    mHeapData.push_back(std::make_unique<Element>(Element{key, priority, mHeapData.size()}));
    mKeyToElement[key] = mHeapData.back().get();
    siftUp(mHeapData.size() - 1);
  }

  /// Gives queued \p key the priority \p new_priority and restores the heap
  /// order. Returns false, changing nothing, when \p key is not queued.
  bool updateItem(const T& key, const PriorityType& new_priority) {
    auto found = mKeyToElement.find(key);
    if (found == mKeyToElement.end())
      return false;
    Element& element = *found->second;
    PriorityType old_priority = element.priority;
    element.priority = new_priority;
    if (compare(new_priority, old_priority))
      siftUp(element.heapIndex);
    else
      siftDown(element.heapIndex);
    return true;
  }

  /// The key of the top element. The queue must not be empty.
  const T& topKey() const {
    assert(!empty() && "topKey() on an empty queue");
    return mHeapData.front()->key;
  }

  /// Key and priority of the top element. The queue must not be empty.
  const std::pair<T, PriorityType> top() const {
    assert(!empty() && "top() on an empty queue");
    return {mHeapData.front()->key, mHeapData.front()->priority};
  }

  /// Removes and frees the top element; does nothing on an empty queue.
  void pop() {
    if (mHeapData.empty())
      return;
    mKeyToElement.erase(mHeapData.front()->key);
    std::swap(mHeapData.front(), mHeapData.back());
    mHeapData.front()->heapIndex = 0;
    mHeapData.pop_back();
    if (!mHeapData.empty())
      siftDown(0);
  }

  bool empty() const { return mHeapData.empty(); }
  size_t size() const { return mHeapData.size(); }

  /// Every queued (key, priority), ordered by priority; the queue is not
  /// changed. Pairs of equal priority come out in no particular order.
  std::vector<std::pair<T, PriorityType>> sorted() const {
    std::vector<std::pair<T, PriorityType>> items;
    items.reserve(mHeapData.size());
    for (const std::unique_ptr<Element>& element : mHeapData)
      items.emplace_back(element->key, element->priority);
    std::sort(items.begin(), items.end(),
              [this](const std::pair<T, PriorityType>& a, const std::pair<T, PriorityType>& b) {
                return compare(a.second, b.second);
              });
    return items;
  }

private:
  static constexpr bool kNothrowMove =
      std::is_nothrow_move_constructible_v<std::unordered_map<T, Element*>> &&
      std::is_nothrow_move_assignable_v<std::unordered_map<T, Element*>> &&
      std::is_nothrow_move_constructible_v<Compare> && std::is_nothrow_move_assignable_v<Compare>;

  // Swaps the elements at two positions and records their new positions.
  void swapElements(size_t first, size_t second) {
    std::swap(mHeapData[first], mHeapData[second]);
    mHeapData[first]->heapIndex = first;
    mHeapData[second]->heapIndex = second;
  }

  void siftUp(size_t index) {
    while (index > 0) {
      size_t parent_index = (index - 1) / 2;
      // Strict: an element equal to its parent stays below it.
      if (!compare(mHeapData[index]->priority, mHeapData[parent_index]->priority))
        return;
      swapElements(index, parent_index);
      index = parent_index;
    }
  }

  void siftDown(size_t index) {
    const size_t n = mHeapData.size();
    while (true) {
      size_t left_child = 2 * index + 1;
      size_t right_child = 2 * index + 2;
      // The position whose element compares first; under std::less the
      // smallest priority.
      size_t largest = index;
      if (left_child < n && compare(mHeapData[left_child]->priority, mHeapData[largest]->priority))
        largest = left_child;
      // The right child wins only when strictly before the left one.
      if (right_child < n && compare(mHeapData[right_child]->priority, mHeapData[largest]->priority))
        largest = right_child;
      if (largest == index)
        return;
      swapElements(index, largest);
      index = largest;
    }
  }

  std::vector<std::unique_ptr<Element>> mHeapData;
  std::unordered_map<T, Element*> mKeyToElement;
  Compare compare;
};

/// The library's plan cache: lines of a solution uid under a plan-cache key,
/// evicted least recently used first. Its body belongs to the library.
class PlanCache {
public:
  /// The key of a line (see plan_cache_key.hpp).
  using HashId = size_t;
  /// The solution a line stores for its key.
  using Uid = size_t;
  /// When a line was last used; saved cache files hold it as a signed
  /// 64-bit count of nanoseconds since the epoch.
  using time_point = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;
};

} // namespace mirelo

#endif // MIRELO_LIBRARY_PLAN_CACHE_HPP
