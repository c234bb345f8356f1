// Tests of the plan cache's updatable priority queue, beyond the three that
// the program test-plan-cache-lru carries.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "plan_cache.hpp"

namespace {

using Queue = mirelo::UpdatablePriorityQueue<unsigned long, int>;
using Items = std::vector<std::pair<unsigned long, int>>;

// Pops the queue empty and returns its elements in pop order.
Items drain(Queue& queue) {
  Items items;
  while (!queue.empty()) {
    items.push_back(queue.top());
    queue.pop();
  }
  return items;
}

TEST(UpdatablePriorityQueueTest, NewQueueIsEmpty) {
  Queue queue;
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_TRUE(queue.sorted().empty());
  queue.pop();
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.updateItem(7, 1));
  EXPECT_TRUE(queue.empty());
}

TEST(UpdatablePriorityQueueTest, SingleElement) {
  Queue queue;
  queue.push(42, -3);
  EXPECT_EQ(queue.topKey(), 42u);
  EXPECT_EQ(queue.top(), std::make_pair(42ul, -3));
  queue.pop();
  EXPECT_TRUE(queue.empty());
}

// Keys 10 to 13 with priorities 7, 3, 9, 3 make the heap array 11, 13, 12,
// 10: key 13 stops below key 11, whose priority is equal.
Queue equalPrioritiesQueue() {
  Queue queue;
  queue.push(10, 7);
  queue.push(11, 3);
  queue.push(12, 9);
  queue.push(13, 3);
  return queue;
}

TEST(UpdatablePriorityQueueTest, EqualPriorityStaysBelowItsParent) {
  Queue queue = equalPrioritiesQueue();
  EXPECT_EQ(queue.top(), std::make_pair(11ul, 3));
  EXPECT_EQ(drain(queue), (Items{{11, 3}, {13, 3}, {10, 7}, {12, 9}}));
}

// Raising key 12 to the top gives 12, 13, 11, 10; lowering it again must
// take the left child 13 over the equal right child 11, then the child 10.
TEST(UpdatablePriorityQueueTest, SiftDownPrefersTheLeftOfEqualChildren) {
  Queue queue = equalPrioritiesQueue();
  EXPECT_TRUE(queue.updateItem(12, 1));
  EXPECT_EQ(queue.top(), std::make_pair(12ul, 1));
  EXPECT_TRUE(queue.updateItem(12, 8));
  EXPECT_EQ(drain(queue), (Items{{13, 3}, {11, 3}, {10, 7}, {12, 8}}));
}

// An update to the current priority sifts down from the top, where the
// child 13 has the same priority: it must not be swapped.
TEST(UpdatablePriorityQueueTest, UpdateToTheSamePriorityMovesNothing) {
  Queue queue = equalPrioritiesQueue();
  EXPECT_TRUE(queue.updateItem(11, 3));
  EXPECT_EQ(drain(queue), (Items{{11, 3}, {13, 3}, {10, 7}, {12, 9}}));
}

// Keys 1 to 6 with priorities 10 to 60 fill the heap in order. Popping key 1
// moves the last element, key 6, to the top, and sifting it down leaves the
// heap 2, 4, 3, 6, 5: key 6 at position 3, keys 2 and 4 each one level up.
// An update right after the pop must start from each element's new
// position.
TEST(UpdatablePriorityQueueTest, UpdateRightAfterAPopFindsTheMovedElements) {
  struct Case {
    unsigned long key;
    int priority;
    Items expected;
  };
  const Case cases[] = {
      // The element the pop moved, raised to the top and to the middle.
      {6, 1, {{6, 1}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}},
      {6, 25, {{2, 20}, {6, 25}, {3, 30}, {4, 40}, {5, 50}}},
      // Lowered below its sibling, and left where it is.
      {6, 70, {{2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 70}}},
      {6, 60, {{2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}}},
      // The elements its sift moved up, raised and lowered.
      {4, 5, {{4, 5}, {2, 20}, {3, 30}, {5, 50}, {6, 60}}},
      {2, 55, {{3, 30}, {4, 40}, {5, 50}, {2, 55}, {6, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " to " << c.priority);
    Queue queue;
    for (unsigned long key = 1; key <= 6; ++key)
      queue.push(key, static_cast<int>(key) * 10);
    queue.pop();
    EXPECT_TRUE(queue.updateItem(c.key, c.priority));
    EXPECT_EQ(queue.top(), c.expected.front());
    EXPECT_EQ(drain(queue), c.expected);
  }

  // A moved element that stays at the top: keys 1, 2, 3 with priorities 10,
  // 30, 20; the pop puts key 3 at the top, below which key 2 stays. Lowering
  // key 3 must sift it down from the top.
  Queue queue;
  queue.push(1, 10);
  queue.push(2, 30);
  queue.push(3, 20);
  queue.pop();
  EXPECT_TRUE(queue.updateItem(3, 40));
  EXPECT_EQ(drain(queue), (Items{{2, 30}, {3, 40}}));
}

TEST(UpdatablePriorityQueueTest, PoppedKeyCanBePushedAgain) {
  Queue queue;
  queue.push(1, 1);
  queue.push(2, 2);
  queue.pop();
  EXPECT_FALSE(queue.updateItem(1, 0));
  EXPECT_EQ(queue.size(), 1u);
  queue.push(1, 5);
  EXPECT_TRUE(queue.updateItem(1, 0));
  EXPECT_EQ(drain(queue), (Items{{1, 0}, {2, 2}}));
}

TEST(UpdatablePriorityQueueTest, MoveLeavesTheSourceEmptyAndUsable) {
  Queue original = equalPrioritiesQueue();
  Queue moved(std::move(original));
  EXPECT_TRUE(original.empty());
  EXPECT_EQ(original.size(), 0u);
  EXPECT_FALSE(original.updateItem(11, 0));
  EXPECT_EQ(moved.size(), 4u);

  original.push(5, 5);
  EXPECT_EQ(drain(original), (Items{{5, 5}}));
  EXPECT_EQ(drain(moved), (Items{{11, 3}, {13, 3}, {10, 7}, {12, 9}}));
}

TEST(UpdatablePriorityQueueTest, MoveAssignmentReplacesTheTarget) {
  Queue target;
  target.push(99, 0);
  Queue source = equalPrioritiesQueue();
  target = std::move(source);
  EXPECT_TRUE(source.empty());
  EXPECT_FALSE(target.updateItem(99, 1));
  EXPECT_TRUE(target.updateItem(12, 1));
  // Once 12 has left the top, the left child 13 wins over its equal sibling.
  EXPECT_EQ(drain(target), (Items{{12, 1}, {13, 3}, {11, 3}, {10, 7}}));
}

TEST(UpdatablePriorityQueueTest, ComparatorChoosesTheTop) {
  mirelo::UpdatablePriorityQueue<unsigned long, int, std::greater<int>> queue;
  queue.push(1, 10);
  queue.push(2, 30);
  queue.push(3, 20);
  EXPECT_EQ(queue.topKey(), 2u);
  EXPECT_TRUE(queue.updateItem(1, 40));
  EXPECT_EQ((queue.sorted()), (Items{{1, 40}, {2, 30}, {3, 20}}));
  Items popped;
  while (!queue.empty()) {
    popped.push_back(queue.top());
    queue.pop();
  }
  EXPECT_EQ(popped, (Items{{1, 40}, {2, 30}, {3, 20}}));
}

// The queue against a reference model on random pushes, updates and pops.
// Priorities come from a small range so that ties are frequent; among tied
// elements the model accepts any, as the queue's contract does.
class ReferenceModel {
public:
  bool contains(unsigned long key) const { return mPriorities.count(key) != 0; }
  void push(unsigned long key, int priority) {
    mPriorities[key] = priority;
    mOrder.insert({priority, key});
  }
  void update(unsigned long key, int priority) {
    mOrder.erase({mPriorities.at(key), key});
    push(key, priority);
  }
  void erase(unsigned long key) {
    mOrder.erase({mPriorities.at(key), key});
    mPriorities.erase(key);
  }
  size_t size() const { return mPriorities.size(); }
  int topPriority() const { return mOrder.begin()->first; }
  int priorityOf(unsigned long key) const { return mPriorities.at(key); }
  std::set<std::pair<unsigned long, int>> items() const {
    return {mPriorities.begin(), mPriorities.end()};
  }

private:
  std::map<unsigned long, int> mPriorities;
  std::set<std::pair<int, unsigned long>> mOrder;
};

void expectMatchesModel(const Queue& queue, const ReferenceModel& model) {
  ASSERT_EQ(queue.size(), model.size());
  ASSERT_EQ(queue.empty(), model.size() == 0);
  if (model.size() == 0)
    return;
  auto [key, priority] = queue.top();
  EXPECT_EQ(queue.topKey(), key);
  EXPECT_EQ(priority, model.topPriority());
  ASSERT_TRUE(model.contains(key));
  EXPECT_EQ(model.priorityOf(key), priority);

  Items sorted = queue.sorted();
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_LE(sorted[i - 1].second, sorted[i].second) << "at position " << i;
  using ItemSet = std::set<std::pair<unsigned long, int>>;
  EXPECT_EQ(ItemSet(sorted.begin(), sorted.end()), model.items());
}

TEST(UpdatablePriorityQueueTest, MatchesReferenceModelOnRandomSteps) {
  // Enough keys for heaps several levels deep, few enough that pops of the
  // last element and pushes of popped keys happen too.
  constexpr unsigned long kKeySpace = 256;
  constexpr int kSteps = 6000;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<unsigned long> anyKey(0, kKeySpace - 1);
  std::uniform_int_distribution<int> anyPriority(-8, 8);
  std::uniform_int_distribution<int> anyStep(0, 9);

  Queue queue;
  ReferenceModel model;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    int kind = anyStep(random);
    unsigned long key = anyKey(random);
    int priority = anyPriority(random);
    if (kind < 5) {
      // Push only keys that are not queued: pushing a queued key breaks the
      // queue's precondition.
      if (!model.contains(key)) {
        queue.push(key, priority);
        model.push(key, priority);
      }
    } else if (kind < 8) {
      bool queued = model.contains(key);
      ASSERT_EQ(queue.updateItem(key, priority), queued);
      if (queued)
        model.update(key, priority);
    } else if (!queue.empty()) {
      auto [popped, poppedPriority] = queue.top();
      queue.pop();
      ASSERT_TRUE(model.contains(popped));
      ASSERT_EQ(model.priorityOf(popped), poppedPriority);
      model.erase(popped);
      // The popped key must be gone from the index too.
      ASSERT_FALSE(queue.updateItem(popped, poppedPriority));
    } else {
      queue.pop();
    }
    ASSERT_NO_FATAL_FAILURE(expectMatchesModel(queue, model));
  }

  // Draining delivers priorities in order, ties included.
  Items rest = drain(queue);
  ASSERT_EQ(rest.size(), model.size());
  for (size_t i = 1; i < rest.size(); ++i)
    EXPECT_LE(rest[i - 1].second, rest[i].second);
}

} // namespace
