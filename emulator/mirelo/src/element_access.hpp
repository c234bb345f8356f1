// Reading and writing tensor elements of every data type the engine
// computes with, converted to and from the type it accumulates in.
//
// Kernels are templated on the accumulation type only; each operand gets a
// load or store function for its own data type when the kernel starts. So
// mixed operands (half-precision tensors beside an intermediate kept in
// single precision) need no template per combination.
#ifndef MIRELO_EMULATOR_ELEMENT_ACCESS_HPP
#define MIRELO_EMULATOR_ELEMENT_ACCESS_HPP

#include <bit>
#include <complex>
#include <cstdint>
#include <cstring>

#include "mirelo_types.h"

namespace mirelo::emulator {

// Bit patterns of brain floating point: the upper half of a float.
inline float bfloat16ToFloat(uint16_t bits) {
  return std::bit_cast<float>(static_cast<uint32_t>(bits) << 16);
}

// Rounds to nearest, ties to even; a NaN stays a (quiet) NaN of its sign.
inline uint16_t floatToBfloat16(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if ((bits & 0x7fffffffu) > 0x7f800000u)
    return static_cast<uint16_t>((bits >> 16) | 0x0040u);
  const uint32_t roundingBias = 0x7fffu + ((bits >> 16) & 1u);
  return static_cast<uint16_t>((bits + roundingBias) >> 16);
}

// Accumulator types: float for the 16- and 32-bit real compute types,
// double, and the two complex types.
template <typename Acc> struct IsComplexAcc : std::false_type {};
template <typename R> struct IsComplexAcc<std::complex<R>> : std::true_type {};

template <typename Acc> using LoadFn = Acc (*)(const void* base, int64_t offset);
template <typename Acc> using StoreFn = void (*)(void* base, int64_t offset, Acc value);

namespace detail {

// Element access goes through memcpy: device buffers are only guaranteed
// to be aligned to their element's component, not to the whole element.
template <typename Stored> Stored readElement(const void* base, int64_t offset) {
  Stored value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset * sizeof(Stored),
              sizeof(Stored));
  return value;
}

template <typename Stored> void writeElement(void* base, int64_t offset, Stored value) {
  std::memcpy(static_cast<unsigned char*>(base) + offset * sizeof(Stored), &value,
              sizeof(Stored));
}

template <typename Acc> Acc fromReal(double value) {
  if constexpr (IsComplexAcc<Acc>::value)
    return Acc(static_cast<typename Acc::value_type>(value), 0);
  else
    return static_cast<Acc>(value);
}

template <typename Acc> Acc loadHalf(const void* base, int64_t offset) {
  return fromReal<Acc>(static_cast<float>(readElement<_Float16>(base, offset)));
}
template <typename Acc> Acc loadBfloat16(const void* base, int64_t offset) {
  return fromReal<Acc>(bfloat16ToFloat(readElement<uint16_t>(base, offset)));
}
template <typename Acc> Acc loadFloat(const void* base, int64_t offset) {
  if constexpr (IsComplexAcc<Acc>::value)
    return Acc(static_cast<typename Acc::value_type>(readElement<float>(base, offset)), 0);
  else
    return static_cast<Acc>(readElement<float>(base, offset));
}
template <typename Acc> Acc loadDouble(const void* base, int64_t offset) {
  if constexpr (IsComplexAcc<Acc>::value)
    return Acc(static_cast<typename Acc::value_type>(readElement<double>(base, offset)), 0);
  else
    return static_cast<Acc>(readElement<double>(base, offset));
}
template <typename Acc, typename R> Acc loadComplex(const void* base, int64_t offset) {
  const std::complex<R> value = readElement<std::complex<R>>(base, offset);
  return Acc(static_cast<typename Acc::value_type>(value.real()),
             static_cast<typename Acc::value_type>(value.imag()));
}

template <typename Acc> void storeHalf(void* base, int64_t offset, Acc value) {
  writeElement<_Float16>(base, offset, static_cast<_Float16>(static_cast<float>(value)));
}
template <typename Acc> void storeBfloat16(void* base, int64_t offset, Acc value) {
  writeElement<uint16_t>(base, offset, floatToBfloat16(static_cast<float>(value)));
}
template <typename Acc> void storeFloat(void* base, int64_t offset, Acc value) {
  writeElement<float>(base, offset, static_cast<float>(value));
}
template <typename Acc> void storeDouble(void* base, int64_t offset, Acc value) {
  writeElement<double>(base, offset, static_cast<double>(value));
}
template <typename Acc, typename R> void storeComplex(void* base, int64_t offset, Acc value) {
  writeElement<std::complex<R>>(
      base, offset, std::complex<R>(static_cast<R>(value.real()), static_cast<R>(value.imag())));
}

} // namespace detail

// The loader of `type` into Acc; null for a type the engine cannot read
// into Acc (a complex element into a real accumulator, integer types).
template <typename Acc> LoadFn<Acc> loaderFor(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_16F:
    return &detail::loadHalf<Acc>;
  case MIRELO_R_16BF:
    return &detail::loadBfloat16<Acc>;
  case MIRELO_R_32F:
    return &detail::loadFloat<Acc>;
  case MIRELO_R_64F:
    return &detail::loadDouble<Acc>;
  case MIRELO_C_32F:
    if constexpr (IsComplexAcc<Acc>::value)
      return &detail::loadComplex<Acc, float>;
    return nullptr;
  case MIRELO_C_64F:
    if constexpr (IsComplexAcc<Acc>::value)
      return &detail::loadComplex<Acc, double>;
    return nullptr;
  default:
    return nullptr;
  }
}

// The storer of Acc into `type`; null where the conversion would drop a
// part of the value (complex into real) or the type is not computed with.
template <typename Acc> StoreFn<Acc> storerFor(mireloDataType_t type) {
  if constexpr (IsComplexAcc<Acc>::value) {
    switch (type) {
    case MIRELO_C_32F:
      return &detail::storeComplex<Acc, float>;
    case MIRELO_C_64F:
      return &detail::storeComplex<Acc, double>;
    default:
      return nullptr;
    }
  } else {
    switch (type) {
    case MIRELO_R_16F:
      return &detail::storeHalf<Acc>;
    case MIRELO_R_16BF:
      return &detail::storeBfloat16<Acc>;
    case MIRELO_R_32F:
      return &detail::storeFloat<Acc>;
    case MIRELO_R_64F:
      return &detail::storeDouble<Acc>;
    default:
      return nullptr;
    }
  }
}

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_ELEMENT_ACCESS_HPP
