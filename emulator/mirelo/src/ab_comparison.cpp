/*
 * Compares two result buffers of one tensor layout and reports the largest element difference.
 * maxAbsDifference walks every index of the layout in odometer order, loading each element as a
 * complex double through the shared element loaders when the type has one, and comparing raw bytes
 * otherwise. difference supplies the NaN and infinity rules; elementCount is the product of the
 * lengths.
 */
#include "ab_comparison.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "element_access.hpp"

namespace mirelo::emulator {
namespace {

using Value = std::complex<double>;

bool hasNan(Value v) { return std::isnan(v.real()) || std::isnan(v.imag()); }

double difference(Value a, Value b) {
  if (hasNan(a) || hasNan(b))
    return hasNan(a) && hasNan(b) ? 0.0 : std::numeric_limits<double>::infinity();
  // Infinities of one sign must be caught here, since their subtraction would give NaN, and
  // std::abs of that would poison std::max.
  if (a == b) // also two infinities of one sign
    return 0.0;
  return std::abs(a - b);
}

} // namespace

uint64_t elementCount(const TensorLayout& layout) {
  uint64_t count = 1;
  for (int64_t length : layout.lengths)
    count *= static_cast<uint64_t>(length);
  return count;
}

double maxAbsDifference(const TensorLayout& layout, const void* a, const void* b) {
  const LoadFn<Value> load = loaderFor<Value>(layout.type);
  const size_t size = elementSize(layout.type);
  const size_t rank = layout.lengths.size();
  // Any zero or negative length means no elements, so the answer is 0; a rank-0 layout still
  // compares its one element at offset 0.
  for (int64_t length : layout.lengths)
    if (length <= 0)
      return 0.0;
  std::vector<int64_t> index(rank, 0);
  int64_t offset = 0;
  double largest = 0.0;
  for (;;) {
    double diff;
    if (load != nullptr) {
      diff = difference(load(a, offset), load(b, offset));
    } else {
      // A type the engine does not compute in: equal bits or not.
      const auto* pa = static_cast<const unsigned char*>(a) + offset * size;
      const auto* pb = static_cast<const unsigned char*>(b) + offset * size;
      diff = std::memcmp(pa, pb, size) == 0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    largest = std::max(largest, diff);
    // Odometer step: for lengths {2,3} and strides {1,2}, the offsets run 0, 1, then mode 0 wraps
    // (1+1-2=0) and mode 1 advances to 2; when every mode wraps, mode reaches rank and the walk
    // ends.
    size_t mode = 0;
    for (; mode < rank; ++mode) {
      offset += layout.strides[mode];
      if (++index[mode] < layout.lengths[mode])
        break;
      offset -= layout.strides[mode] * layout.lengths[mode];
      index[mode] = 0;
    }
    if (mode == rank)
      return largest;
  }
}

} // namespace mirelo::emulator
