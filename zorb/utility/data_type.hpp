// Element and index types of the kernel framework.
#ifndef ZORB_UTILITY_DATA_TYPE_HPP
#define ZORB_UTILITY_DATA_TYPE_HPP

#include <cstdint>

namespace zorb {

// Extents, strides, offsets and element counts of the kernels, in elements.
using index_t = int32_t;

// IEEE 754 binary16.
using half_t = _Float16;

// bfloat16: the upper 16 bits of an IEEE 754 binary32 value.
//
// A type of its own rather than an alias of uint16_t, so that a bfloat16 is
// never taken for an integer by overloads, traits or arithmetic. It carries
// only the bit pattern; convert with type_convert to compute with it.
struct bhalf_t {
  uint16_t data;
};

static_assert(sizeof(half_t) == 2 && sizeof(bhalf_t) == 2,
              "16-bit element types must occupy two bytes");

} // namespace zorb

#endif // ZORB_UTILITY_DATA_TYPE_HPP
