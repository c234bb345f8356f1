// Template definitions of the scalar access routines declared in
// data_types.hpp: reading a scalar as a double and unaligned loads and
// stores.
#ifndef MIRELO_LIBRARY_DATA_TYPES_IMPL_HPP
#define MIRELO_LIBRARY_DATA_TYPES_IMPL_HPP

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "data_types.hpp"
#include "zorb/utility/type_convert.hpp"

namespace mirelo {

// Scalars come from caller memory at any alignment; copying the bytes is the
// one well-defined way to read or write them there.
template <typename T> T loadUnaligned(const void *p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <typename T> void storeUnaligned(void *p, T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof(T));
}

template <typename T>
T readVal(const void *value, mireloComputeDescriptor_t id) {
  static_assert(std::is_same_v<T, double>,
                "readVal reads a scalar as double or as ScalarData");
  if (value == nullptr) {
    detail::logNullScalar();
    return 0.0;
  }
  switch (id) {
  case MIRELO_COMPUTE_DESC_16F:
    return static_cast<double>(
        zorb::type_convert<float>(loadUnaligned<zorb::half_t>(value)));
  case MIRELO_COMPUTE_DESC_32F:
    return static_cast<double>(loadUnaligned<float>(value));
  case MIRELO_COMPUTE_DESC_64F:
    return loadUnaligned<double>(value);
  case MIRELO_COMPUTE_DESC_16BF:
    return static_cast<double>(
        zorb::type_convert<float>(loadUnaligned<zorb::bhalf_t>(value)));
  default:
    // Complex, integer and unknown formats have no double value; the
    // caller sees 0 and the log says why.
    detail::logUnhandledComputeDescriptor(id);
    return 0.0;
  }
}

} // namespace mirelo

#endif // MIRELO_LIBRARY_DATA_TYPES_IMPL_HPP
