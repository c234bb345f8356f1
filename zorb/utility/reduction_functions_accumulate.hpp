// One accumulation step of a reduction, with the NaN rule.
#ifndef ZORB_UTILITY_REDUCTION_FUNCTIONS_ACCUMULATE_HPP
#define ZORB_UTILITY_REDUCTION_FUNCTIONS_ACCUMULATE_HPP

#include <cmath>

namespace zorb {
namespace detail {

template <bool PropagateNan, typename ReduceOperation, typename AccDataType>
struct AccumulateWithNanCheck;

// Without NaN propagation the operator alone decides; minimum and maximum
// then skip a NaN, since every comparison with it is false.
template <typename ReduceOperation, typename AccDataType>
struct AccumulateWithNanCheck<false, ReduceOperation, AccDataType> {
  static void Calculate(AccDataType &accuVal, AccDataType currVal) {
    ReduceOperation{}(accuVal, currVal);
  }
};

// With NaN propagation a NaN replaces the accumulator, so that minimum and
// maximum report it as sums and products do. Once the accumulator is NaN it
// stays NaN: arithmetic with it is NaN and comparisons with it are false.
template <typename ReduceOperation, typename AccDataType>
struct AccumulateWithNanCheck<true, ReduceOperation, AccDataType> {
  static void Calculate(AccDataType &accuVal, AccDataType currVal) {
    if (std::isnan(currVal))
      accuVal = currVal;
    else
      ReduceOperation{}(accuVal, currVal);
  }
};

} // namespace detail
} // namespace zorb

#endif // ZORB_UTILITY_REDUCTION_FUNCTIONS_ACCUMULATE_HPP
