// An exact, element-by-element comparison of two results that names the
// first element that differs.
//
// googletest prints at most 32 elements of a container, so a comparison of
// whole vectors that differ at element 40 shows two identical lines and no
// index.
#ifndef MIRELO_TEST_SAME_ELEMENTS_HPP
#define MIRELO_TEST_SAME_ELEMENTS_HPP

#include <cstddef>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace mirelo_test {

/// Succeeds when \p got and \p expected have the same length and compare
/// equal (`==`) element by element. Otherwise the message names the first
/// differing index with both values (floating-point values with every digit
/// that tells them apart, bytes as numbers) and how many elements differ.
template <typename T>
testing::AssertionResult sameElements(const std::vector<T>& got,
                                      const std::vector<T>& expected) {
  if (got.size() != expected.size())
    return testing::AssertionFailure()
           << "got " << got.size() << " elements, expected " << expected.size();
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i])
      continue;
    if (differing++ == 0)
      first = i;
  }
  if (differing == 0)
    return testing::AssertionSuccess();
  std::ostringstream values;
  if constexpr (std::is_floating_point_v<T>)
    values.precision(std::numeric_limits<T>::max_digits10);
  if constexpr (std::is_integral_v<T> && sizeof(T) == 1)
    // Bytes as numbers: a stream writes a char type as a character, which a
    // file's byte need not be.
    values << "got " << +got[first] << ", expected " << +expected[first];
  else
    values << "got " << got[first] << ", expected " << expected[first];
  return testing::AssertionFailure()
         << "first mismatch at index " << first << ": " << values.str() << " (" << differing
         << " of " << got.size() << " elements differ)";
}

} // namespace mirelo_test

#endif // MIRELO_TEST_SAME_ELEMENTS_HPP
