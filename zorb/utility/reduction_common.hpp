// Tests of the scale factors of a reduction.
#ifndef ZORB_UTILITY_REDUCTION_COMMON_HPP
#define ZORB_UTILITY_REDUCTION_COMMON_HPP

namespace zorb {

// Compared in the value's own type, after the factor has been converted to
// the accumulation type: a double alpha that rounds to 1.0f counts as one in
// a single-precision reduction. -0 equals 0; NaN equals neither.
struct float_equal_one {
  template <typename T> bool operator()(T x) const { return x == T(1); }
};

struct float_equal_zero {
  template <typename T> bool operator()(T x) const { return x == T(0); }
};

} // namespace zorb

#endif // ZORB_UTILITY_REDUCTION_COMMON_HPP
