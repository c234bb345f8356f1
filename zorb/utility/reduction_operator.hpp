// The binary reduce operators with their start values.
#ifndef ZORB_UTILITY_REDUCTION_OPERATOR_HPP
#define ZORB_UTILITY_REDUCTION_OPERATOR_HPP

#include <limits>

#include "zorb/utility/reduction_enums.hpp"

namespace zorb {
namespace reduce {

// Each operator folds one value b into the accumulator a and names the value
// an accumulator starts from. Minimum and maximum start from the largest and
// lowest finite values rather than from infinities, so a reduction over
// nothing but infinities, or over nothing at all, ends on a finite value in
// the accumulation type.

struct Add {
  static constexpr ReduceTensorOp kOpId = ReduceTensorOp::ADD;

  template <typename T> static constexpr T GetIdentityValue() { return T(0); }

  template <typename T> constexpr void operator()(T &a, T b) const {
    a = a + b;
  }
};

struct Mul {
  static constexpr ReduceTensorOp kOpId = ReduceTensorOp::MUL;

  template <typename T> static constexpr T GetIdentityValue() { return T(1); }

  template <typename T> constexpr void operator()(T &a, T b) const {
    a = a * b;
  }
};

struct Max {
  static constexpr ReduceTensorOp kOpId = ReduceTensorOp::MAX;

  template <typename T> static constexpr T GetIdentityValue() {
    return std::numeric_limits<T>::lowest();
  }

  // Strict comparison: on equality (+0 against -0 included) the value met
  // first stays.
  template <typename T> constexpr void operator()(T &a, T b) const {
    if (a < b)
      a = b;
  }
};

struct Min {
  static constexpr ReduceTensorOp kOpId = ReduceTensorOp::MIN;

  template <typename T> static constexpr T GetIdentityValue() {
    return std::numeric_limits<T>::max();
  }

  template <typename T> constexpr void operator()(T &a, T b) const {
    if (b < a)
      a = b;
  }
};

} // namespace reduce

// The reduce operator type of a framework reduce operation.
template <ReduceTensorOp Op> struct reduce_binary_operator;

template <> struct reduce_binary_operator<ReduceTensorOp::ADD> {
  using opType = reduce::Add;
};
template <> struct reduce_binary_operator<ReduceTensorOp::MUL> {
  using opType = reduce::Mul;
};
template <> struct reduce_binary_operator<ReduceTensorOp::MIN> {
  using opType = reduce::Min;
};
template <> struct reduce_binary_operator<ReduceTensorOp::MAX> {
  using opType = reduce::Max;
};

} // namespace zorb

#endif // ZORB_UTILITY_REDUCTION_OPERATOR_HPP
