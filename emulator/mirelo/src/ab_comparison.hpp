// The comparison of the two results of an A/B run.
#ifndef MIRELO_EMULATOR_AB_COMPARISON_HPP
#define MIRELO_EMULATOR_AB_COMPARISON_HPP

#include "problem.hpp"

namespace mirelo::emulator {

// The largest |a - b| over the elements `layout` addresses in two buffers of
// its span; padding between elements is not compared. Two NaN count as
// equal, a NaN against a number as an infinite difference.
double maxAbsDifference(const TensorLayout& layout, const void* a, const void* b);

// The number of elements `layout` addresses.
uint64_t elementCount(const TensorLayout& layout);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_AB_COMPARISON_HPP
