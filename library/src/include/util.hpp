// Routines over per-mode vectors: putting the modes of one tensor into the
// order of another, packed strides, element counts and strides re-expressed
// in a reference mode order.
#ifndef MIRELO_LIBRARY_UTIL_HPP
#define MIRELO_LIBRARY_UTIL_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "mirelo_types.h"

// The utility header also carries the test of whether an environment
// variable is switched on.
#include "environment_switch.hpp"

namespace mirelo {

// Computes the permutation that orders elementsToSort by the position of each
// label in referenceOrder: entry k of sortingIndices is the position in
// elementsToSort of its k-th label in reference order. A label repeated in
// referenceOrder counts at its last position.
//
// Returns MIRELO_STATUS_INVALID_VALUE, leaving sortingIndices as it was, when
// a label of elementsToSort is missing from referenceOrder, or when a
// non-empty array is null.
template <typename T>
mireloStatus_t getSortingIndices(const T *referenceOrder, size_t referenceSize,
                                 const T *elementsToSort, size_t elementsSize,
                                 std::vector<int> &sortingIndices) {
  if ((referenceOrder == nullptr && referenceSize != 0) ||
      (elementsToSort == nullptr && elementsSize != 0))
    return MIRELO_STATUS_INVALID_VALUE;

  std::unordered_map<T, int> elementPosition;
  for (size_t i = 0; i < referenceSize; ++i)
    elementPosition[referenceOrder[i]] = static_cast<int>(i);

  for (size_t j = 0; j < elementsSize; ++j)
    if (elementPosition.find(elementsToSort[j]) == elementPosition.end())
      return MIRELO_STATUS_INVALID_VALUE;

  sortingIndices.resize(elementsSize);
  std::iota(sortingIndices.begin(), sortingIndices.end(), 0);
  std::sort(sortingIndices.begin(), sortingIndices.end(), [&](int a, int b) {
    return elementPosition[elementsToSort[a]] <
           elementPosition[elementsToSort[b]];
  });
  return MIRELO_STATUS_SUCCESS;
}

// Permutes vector in place: entry i becomes the old entry sortingIndices[i].
// Repeated indices copy an entry twice. On a size mismatch or an index out of
// range, returns MIRELO_STATUS_INVALID_VALUE and leaves vector unchanged.
template <typename T>
mireloStatus_t applySortingIndices(const std::vector<int> &sortingIndices,
                                   std::vector<T> &vector) {
  if (sortingIndices.size() != vector.size())
    return MIRELO_STATUS_INVALID_VALUE;

  std::vector<T> sortedVector(vector.size());
  for (size_t i = 0; i < sortingIndices.size(); ++i) {
    const int idx = sortingIndices[i];
    if (idx < 0 || static_cast<size_t>(idx) >= vector.size())
      return MIRELO_STATUS_INVALID_VALUE;
    sortedVector[i] = vector[static_cast<size_t>(idx)];
  }
  vector = std::move(sortedVector);
  return MIRELO_STATUS_SUCCESS;
}

namespace {

// Packed strides of a tensor with these extents: the first mode fastest when
// col_major is true, the last mode fastest otherwise. Products are taken in
// T; callers that care about overflow check the element count first.
template <typename T>
std::vector<T> stridesFromLengths(const std::vector<T> &lengths,
                                  bool col_major) {
  const size_t n = lengths.size();
  std::vector<T> strides(n, T(1));
  if (n == 0)
    return strides;
  if (col_major) {
    for (size_t i = 1; i < n; ++i)
      strides[i] = strides[i - 1] * lengths[i - 1];
  } else {
    for (size_t i = n - 1; i > 0; --i)
      strides[i - 1] = strides[i] * lengths[i];
  }
  return strides;
}

// The number of elements: the product of the extents, 1 for no extents.
template <typename T> T elementsFromLengths(const std::vector<T> &lengths) {
  return std::accumulate(lengths.begin(), lengths.end(), T(1),
                         [](T acc, T length) { return acc * length; });
}

} // namespace

// Re-expresses a tensor's strides in the mode order refModes: one entry per
// reference mode, the stride of the tensor's first mode with that label, or 0
// when the tensor lacks it, so that users broadcast the tensor along that
// mode. Modes missing from refModes are dropped. Answers an empty vector when
// modes and strides differ in length; callers must treat that as no strides.
template <typename T>
std::vector<T> alignStridesToModes(const std::vector<int> &refModes,
                                   const std::vector<int> &modes,
                                   const std::vector<T> &strides) {
  if (modes.size() != strides.size())
    return {};

  std::vector<T> aligned;
  aligned.reserve(refModes.size());
  for (int mode : refModes) {
    const auto found = std::find(modes.begin(), modes.end(), mode);
    aligned.push_back(found == modes.end()
                          ? T(0)
                          : strides[static_cast<size_t>(found - modes.begin())]);
  }
  return aligned;
}

// Copies the first N entries of v, each converted to U, into a. Entries that
// v lacks are set to U(0) rather than read past its end; the range of the
// values is the caller's concern.
template <typename T, typename U, size_t N>
void convertVectorToZorbArray(const std::vector<T> &v, std::array<U, N> &a) {
  for (size_t i = 0; i < N; ++i)
    a[i] = i < v.size() ? static_cast<U>(v[i]) : U(0);
}

template <typename T, typename U, size_t N>
void convertVectorToZorbArray(const std::vector<T> &v, U (&a)[N]) {
  for (size_t i = 0; i < N; ++i)
    a[i] = i < v.size() ? static_cast<U>(v[i]) : U(0);
}

} // namespace mirelo

#endif // MIRELO_LIBRARY_UTIL_HPP
