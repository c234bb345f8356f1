// Conversions between the kernel framework's element types.
//
// Results are compared bit for bit with the library's, so every rounding
// here is spelled out: half precision follows IEEE 754 (round to nearest,
// ties to even), and bfloat16 rounds its dropped 16 bits to nearest even.
#ifndef ZORB_UTILITY_TYPE_CONVERT_HPP
#define ZORB_UTILITY_TYPE_CONVERT_HPP

#include <bit>
#include <cstdint>
#include <type_traits>

#include "zorb/utility/data_type.hpp"

namespace zorb {

// Exact: the 16 bits become the upper half of the single-precision pattern.
constexpr float bf16_to_float(bhalf_t x) {
  return std::bit_cast<float>(static_cast<uint32_t>(x.data) << 16);
}

// Round to nearest, ties to even; values beyond the largest bfloat16 become
// infinities of their sign. A NaN keeps its sign and upper fraction bits and
// is made quiet (bit 22), which also keeps a NaN whose payload lies only in
// the dropped bits from turning into an infinity.
constexpr bhalf_t bf16_convert_rtn(float x) {
  uint32_t u = std::bit_cast<uint32_t>(x);
  if (x != x)
    return bhalf_t{static_cast<uint16_t>((u | 0x00400000u) >> 16)};
  u += 0x7FFFu + ((u >> 16) & 1u);
  return bhalf_t{static_cast<uint16_t>(u >> 16)};
}

namespace detail {
template <typename T> inline constexpr bool kIsBhalf = std::is_same_v<T, bhalf_t>;
template <typename> inline constexpr bool kAlwaysFalse = false;
} // namespace detail

// Converts x to Y. Between equal types the value is returned unchanged.
// Arithmetic types convert as the language converts them, which for half_t
// is IEEE rounding to nearest even: double goes to half_t in one rounding,
// not through float. bfloat16 converts through single precision, which is
// exact in both directions for half_t and float; a double would be rounded
// twice on its way to bfloat16, so that conversion is refused at compile
// time.
template <typename Y, typename X> constexpr Y type_convert(X x) {
  if constexpr (std::is_same_v<Y, X>) {
    return x;
  } else if constexpr (detail::kIsBhalf<X>) {
    return static_cast<Y>(bf16_to_float(x));
  } else if constexpr (detail::kIsBhalf<Y>) {
    if constexpr (std::is_same_v<X, double>)
      static_assert(detail::kAlwaysFalse<X>,
                    "double to bfloat16 would round twice; convert explicitly");
    return bf16_convert_rtn(static_cast<float>(x));
  } else {
    return static_cast<Y>(x);
  }
}

} // namespace zorb

#endif // ZORB_UTILITY_TYPE_CONVERT_HPP
