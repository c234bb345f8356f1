// The message of the element-by-element comparison of results: the first
// differing index, both values, and how many elements differ.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "same_elements.hpp"

namespace {

using mirelo_test::sameElements;

std::string messageOf(const testing::AssertionResult& result) { return result.message(); }

// 48 distinct values, so that a message naming a wrong index would also
// name a wrong value.
std::vector<float> ramp() {
  std::vector<float> values(48);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = 0.25f * static_cast<float>(i) - 3.0f;
  return values;
}

TEST(SameElements, EqualResultsPass) {
  EXPECT_TRUE(sameElements(ramp(), ramp()));
  EXPECT_TRUE(sameElements(std::vector<float>{}, std::vector<float>{}));
}

// Past the 32 elements googletest would print of a whole vector.
TEST(SameElements, NamesTheFirstMismatchPastThe32ndElement) {
  std::vector<float> got = ramp();
  got[40] = 100.5f;
  got[47] = -1.0f;
  const testing::AssertionResult result = sameElements(got, ramp());
  EXPECT_FALSE(result);
  EXPECT_EQ(messageOf(result),
            "first mismatch at index 40: got 100.5, expected 7 (2 of 48 elements differ)");
}

// Index 0 and the last index are the edges of the walk.
TEST(SameElements, NamesMismatchesAtEitherEnd) {
  std::vector<float> first = ramp();
  first[0] = 1.0f;
  EXPECT_EQ(messageOf(sameElements(first, ramp())),
            "first mismatch at index 0: got 1, expected -3 (1 of 48 elements differ)");
  std::vector<float> last = ramp();
  last[47] = 0.0f;
  EXPECT_EQ(messageOf(sameElements(last, ramp())),
            "first mismatch at index 47: got 0, expected 8.75 (1 of 48 elements differ)");
}

// Values that differ beyond six digits still print apart, down to the last
// bit of either width: 1 + 2^-23 in single and 1 + 2^-52 in double
// precision.
TEST(SameElements, PrintsEveryDigitThatTellsValuesApart) {
  const std::vector<float> gotFloat{1.0f + std::numeric_limits<float>::epsilon()};
  EXPECT_EQ(messageOf(sameElements(gotFloat, std::vector<float>{1.0f})),
            "first mismatch at index 0: got 1.00000012, expected 1 (1 of 1 elements differ)");
  const std::vector<double> gotDouble{1.0 + std::numeric_limits<double>::epsilon()};
  EXPECT_EQ(messageOf(sameElements(gotDouble, std::vector<double>{1.0})),
            "first mismatch at index 0: got 1.0000000000000002, expected 1 (1 of 1 elements "
            "differ)");
}

// A byte of a file prints as its value, not as a character that may be
// unprintable or none at all.
TEST(SameElements, PrintsBytesAsNumbers) {
  const std::vector<unsigned char> expected = {'M', 0x00, 0x1b, 0xff};
  std::vector<unsigned char> got = expected;
  got[2] = 'A';
  EXPECT_EQ(messageOf(sameElements(got, expected)),
            "first mismatch at index 2: got 65, expected 27 (1 of 4 elements differ)");
}

TEST(SameElements, ComparesWithEquality) {
  // -0 equals +0, and a NaN equals nothing, itself included.
  EXPECT_TRUE(sameElements(std::vector<float>{-0.0f}, std::vector<float>{0.0f}));
  const float nan = std::nanf("");
  EXPECT_FALSE(sameElements(std::vector<float>{nan}, std::vector<float>{nan}));
}

TEST(SameElements, DifferentLengthsNameBoth) {
  std::vector<float> shorter = ramp();
  shorter.pop_back();
  EXPECT_EQ(messageOf(sameElements(shorter, ramp())), "got 47 elements, expected 48");
  std::vector<float> longer = ramp();
  longer.push_back(0.0f);
  EXPECT_EQ(messageOf(sameElements(longer, ramp())), "got 49 elements, expected 48");
}

} // namespace
