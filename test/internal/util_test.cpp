/*
 * Unit tests for the mirelo helpers that order tensor modes and shapes. getSortingIndices finds
 * each label's place in a reference label list, and applySortingIndices rearranges a vector by
 * those indices; both return a status, and in the refused cases here they leave their output as it
 * was. Further tests cover packed strides and element counts from lengths, aligning strides to a
 * reference mode list, copying a size vector into a fixed zorb index array, and copying a tensor
 * descriptor.
 */
#include "util.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "data_types.hpp"

namespace {

using mirelo::alignStridesToModes;
using mirelo::applySortingIndices;
using mirelo::elementsFromLengths;
using mirelo::getSortingIndices;
using mirelo::stridesFromLengths;

TEST(SortingIndicesTest, OrdersByPositionInTheReference) {
  const int reference[] = {'m', 'n', 'k'};
  const int toSort[] = {'k', 'm'};
  std::vector<int> indices;
  ASSERT_EQ(getSortingIndices(reference, 3, toSort, 2, indices),
            MIRELO_STATUS_SUCCESS);
  // 'k' is at reference position 2 and 'm' at 0, so ordering the two by reference position puts
  // toSort[1] ('m') first and toSort[0] ('k') second.
  EXPECT_EQ(indices, (std::vector<int>{1, 0}));

  std::vector<size_t> lengths{4, 3};
  // Each output slot i takes the old element at indices[i], so {4, 3} becomes {lengths[1],
  // lengths[0]} = {3, 4}.
  ASSERT_EQ(applySortingIndices(indices, lengths), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(lengths, (std::vector<size_t>{3, 4}));
}

TEST(SortingIndicesTest, FullPermutationOfFiveModes) {
  const int reference[] = {'a', 'b', 'c', 'd', 'e'};
  const int toSort[] = {'d', 'a', 'e', 'c', 'b'};
  std::vector<int> indices;
  ASSERT_EQ(getSortingIndices(reference, 5, toSort, 5, indices),
            MIRELO_STATUS_SUCCESS);
  // Walking the reference a..e gives 'a' at toSort index 1, 'b' at 4, 'c' at 3, 'd' at 0 and 'e'
  // at 2.
  EXPECT_EQ(indices, (std::vector<int>{1, 4, 3, 0, 2}));
  // Each value is ten times its label's reference position plus ten, so a correct permutation
  // yields an ascending vector.
  std::vector<size_t> values{40, 10, 50, 30, 20};
  ASSERT_EQ(applySortingIndices(indices, values), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(values, (std::vector<size_t>{10, 20, 30, 40, 50}));
}

TEST(SortingIndicesTest, MissingLabelLeavesTheOutputUntouched) {
  const int reference[] = {'m', 'k'};
  const int toSort[] = {'x'};
  // The output is prefilled so that any write before the refusal would show.
  std::vector<int> indices{7, 8, 9};
  EXPECT_EQ(getSortingIndices(reference, 2, toSort, 1, indices),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(indices, (std::vector<int>{7, 8, 9}));
}

TEST(SortingIndicesTest, EmptyInputAndRepeatedReferenceLabels) {
  const int reference[] = {'m', 'n'};
  std::vector<int> indices{5};
  // Zero labels with a null array are accepted, and the output is cleared: the old {5} is gone.
  EXPECT_EQ(getSortingIndices<int>(reference, 2, nullptr, 0, indices),
            MIRELO_STATUS_SUCCESS);
  EXPECT_TRUE(indices.empty());

  // A repeated reference label counts at its last position: 'm' sorts
  // after 'x' here, and would sort before it at its first.
  const int reference2[] = {'m', 'x', 'm'};
  const int toSort[] = {'m', 'x'};
  ASSERT_EQ(getSortingIndices(reference2, 3, toSort, 2, indices),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(indices, (std::vector<int>{1, 0}));
}

TEST(SortingIndicesTest, NullArraysWithSizesAreRefused) {
  const int labels[] = {'m'};
  std::vector<int> indices{3};
  EXPECT_EQ(getSortingIndices<int>(nullptr, 1, labels, 1, indices),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(getSortingIndices<int>(labels, 1, nullptr, 1, indices),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(indices, (std::vector<int>{3}));
}

TEST(ApplySortingIndicesTest, BadIndicesLeaveTheVectorUnchanged) {
  // The three bad cases are a length that differs from the vector's (3 against 2), an index past
  // the end (2) and a negative index.
  const std::vector<std::vector<int>> badIndices{{0, 1, 0}, {0, 2}, {-1, 0}};
  for (const auto &indices : badIndices) {
    std::vector<size_t> values{11, 22};
    EXPECT_EQ(applySortingIndices(indices, values), MIRELO_STATUS_INVALID_VALUE);
    EXPECT_EQ(values, (std::vector<size_t>{11, 22}));
  }
  std::vector<size_t> values{11, 22};
  // A repeated index is accepted and copies the same element twice.
  EXPECT_EQ(applySortingIndices(std::vector<int>{0, 0}, values),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(values, (std::vector<size_t>{11, 11}));
}

TEST(PackedStridesTest, BothOrders) {
  const std::vector<size_t> lengths{2, 3, 4};
  // For lengths 2, 3, 4, true gives strides 1, 2 and 2*3 = 6; false gives 3*4 = 12, 4 and 1.
  EXPECT_EQ(stridesFromLengths(lengths, true), (std::vector<size_t>{1, 2, 6}));
  EXPECT_EQ(stridesFromLengths(lengths, false), (std::vector<size_t>{12, 4, 1}));
  EXPECT_TRUE(stridesFromLengths(std::vector<size_t>{}, true).empty());
  EXPECT_EQ(stridesFromLengths(std::vector<size_t>{5}, false),
            (std::vector<size_t>{1}));
  EXPECT_EQ(elementsFromLengths(lengths), 24u);
  // The product over no lengths is 1, and a zero extent makes the count 0.
  EXPECT_EQ(elementsFromLengths(std::vector<size_t>{}), 1u);
  EXPECT_EQ(elementsFromLengths(std::vector<int>{2, 0, 4}), 0);
}

TEST(AlignStridesTest, ReordersDropsAndBroadcasts) {
  const std::vector<int> ref{'m', 'n', 'k'};
  // 'k' carries stride 1 and 'm' stride 4; 'n' has no stride, so it gets 0, giving m:4, n:0, k:1.
  EXPECT_EQ(alignStridesToModes(ref, {'k', 'm'}, std::vector<size_t>{1, 4}),
            (std::vector<size_t>{4, 0, 1}));
  // Three strides for two modes do not match, and the result is empty.
  EXPECT_TRUE(
      alignStridesToModes(ref, {'k', 'm'}, std::vector<size_t>{1, 4, 16})
          .empty());
  // A mode the reference lacks is dropped; a repeated one uses its first.
  EXPECT_EQ(alignStridesToModes({'n'}, {'x', 'n', 'n'},
                                std::vector<size_t>{1, 2, 3}),
            (std::vector<size_t>{2}));
}

TEST(ConvertVectorToZorbArrayTest, CopiesAndNeverReadsPastTheEnd) {
  std::array<zorb::index_t, 3> a{9, 9, 9};
  // Only the first three values fit; a shorter source fills the rest with zeros, as the {8, 0, 0}
  // expectation shows.
  mirelo::convertVectorToZorbArray(std::vector<size_t>{4, 5, 6, 7}, a);
  EXPECT_EQ(a, (std::array<zorb::index_t, 3>{4, 5, 6}));
  mirelo::convertVectorToZorbArray(std::vector<size_t>{8}, a);
  EXPECT_EQ(a, (std::array<zorb::index_t, 3>{8, 0, 0}));
  zorb::index_t c[2] = {1, 1};
  mirelo::convertVectorToZorbArray(std::vector<size_t>{3, 2}, c);
  EXPECT_EQ(c[0], 3);
  EXPECT_EQ(c[1], 2);
}

TEST(TensorDescriptorTest, CopiesAreDeep) {
  mireloTensorDescriptor original{MIRELO_R_32F, {2, 3}, {3, 1}, 16};
  mireloTensorDescriptor copy = original;
  // Changing the copy's vectors must leave the original's lengths and strides as built.
  copy.mLengths[0] = 7;
  copy.mStrides.clear();
  EXPECT_EQ(original.mLengths, (std::vector<size_t>{2, 3}));
  EXPECT_EQ(original.mStrides, (std::vector<size_t>{3, 1}));
}

} // namespace
