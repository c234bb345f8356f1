// Random shapes, strides and data for the randomized comparisons of the
// host reference kernels with element-by-element walks, and the helpers
// both comparisons share: the odometer, fresh offsets and a bit-exact
// element comparison.
#ifndef MIRELO_TEST_INTERNAL_REFERENCE_KERNELS_RANDOM_HPP
#define MIRELO_TEST_INTERNAL_REFERENCE_KERNELS_RANDOM_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "mirelo_types.h"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/type_convert.hpp"

namespace reference_kernels_random {

using zorb::bhalf_t;
using zorb::half_t;
using zorb::index_t;
using zorb::type_convert;

inline constexpr int kDrawsPerCase = 40;

// Random lengths, strides and element values from one seed.
class Draw {
public:
  explicit Draw(uint64_t seed) : mEngine(seed) {}

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mEngine); }
  bool chance(double p) { return std::bernoulli_distribution(p)(mEngine); }
  template <typename T> T oneOf(const std::vector<T> &values) {
    return values[static_cast<size_t>(between(0, static_cast<int>(values.size()) - 1))];
  }

  // Mostly 1 to 5; now and then 0 (nothing to visit) or a negative length.
  int length() {
    if (chance(0.03))
      return 0;
    if (chance(0.02))
      return -between(1, 2);
    return between(1, 5);
  }

  // Non-constant values of both signs, with a few signed zeros, infinities
  // and NaNs, so that a wrong element, order or operator shows.
  float value() {
    if (chance(0.03))
      return oneOf<float>({0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()});
    return static_cast<float>(between(-4000, 4000)) / 256.0f;
  }

  // Strides for a box of these lengths: the modes packed in a random order
  // (permuted), with random gaps between them (padded), some modes
  // broadcast (stride 0) and, where allowed, some strides negative.
  template <size_t N>
  std::array<index_t, N> strides(const std::array<index_t, N> &lengths, bool allowNegative) {
    std::array<size_t, N> order;
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), mEngine);
    std::array<index_t, N> result{};
    index_t next = 1;
    for (size_t d : order) {
      if (chance(0.15)) {
        result[d] = 0;
        continue;
      }
      result[d] = next;
      next *= std::max<index_t>(lengths[d], 1) + (chance(0.3) ? between(1, 3) : 0);
      if (allowNegative && chance(0.2))
        result[d] = -result[d];
    }
    return result;
  }

  std::mt19937_64 &engine() { return mEngine; }

private:
  std::mt19937_64 mEngine;
};

template <typename T> T fromFloat(float value) {
  if constexpr (std::is_same_v<T, bhalf_t>)
    return type_convert<bhalf_t>(value);
  else
    return static_cast<T>(value);
}

// The lowest and highest offsets a box reaches, counting only index 0 along
// modes of length 1 or less (the walks never advance them).
struct Reach {
  int64_t low = 0;
  int64_t high = 0;
};

template <size_t N>
Reach reachOf(const std::array<index_t, N> &lengths, const std::array<index_t, N> &strides) {
  Reach reach;
  for (size_t d = 0; d < N; ++d) {
    if (lengths[d] <= 1)
      continue;
    const int64_t extent = int64_t{strides[d]} * (lengths[d] - 1);
    (extent < 0 ? reach.low : reach.high) += extent;
  }
  return reach;
}

// A buffer that holds every element a box reaches, with the box's origin
// placed so that negative strides stay inside it.
template <typename T> struct Buffer {
  std::vector<T> elements;
  int64_t origin = 0;

  template <size_t N>
  static Buffer make(Draw &draw, const std::array<index_t, N> &lengths,
                     const std::array<index_t, N> &strides) {
    const Reach reach = reachOf(lengths, strides);
    Buffer buffer;
    buffer.origin = -reach.low;
    buffer.elements.resize(static_cast<size_t>(reach.high - reach.low + 1));
    for (T &element : buffer.elements)
      element = fromFloat<T>(draw.value());
    return buffer;
  }

  T *base() { return elements.data() + origin; }
  const T *base() const { return elements.data() + origin; }
};

template <typename T> bool isNaN(T value) {
  if constexpr (std::is_same_v<T, double>)
    return std::isnan(value);
  else
    return std::isnan(type_convert<float>(value));
}

// The position of the first element that differs, or -1. Elements are
// compared bit for bit, signed zeros and infinities included, except that
// any NaN matches any NaN: when both operands of an addition or a
// multiplication are NaNs, which one's sign and payload the result carries
// depends on the order in which the compiler happened to place the
// operands, not on the kernel's arithmetic.
template <typename T> int64_t firstDifference(const std::vector<T> &a, const std::vector<T> &b) {
  if (a.size() != b.size())
    return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0 && !(isNaN(a[i]) && isNaN(b[i])))
      return static_cast<int64_t>(i);
  return -1;
}

template <size_t N> std::string describe(const std::array<index_t, N> &values) {
  std::string text = "(";
  for (size_t d = 0; d < N; ++d)
    text += (d ? ", " : "") + std::to_string(values[d]);
  return text + ")";
}

// Advances indices as an odometer over lengths, the last entry fastest.
template <size_t N>
void advance(std::array<index_t, N> &indices, const std::array<index_t, N> &lengths) {
  for (int d = static_cast<int>(N) - 1; d >= 0; --d) {
    if (indices[d] < lengths[d] - 1) {
      ++indices[d];
      return;
    }
    indices[d] = 0;
  }
}

template <size_t N>
int64_t offsetOf(const std::array<index_t, N> &indices, const std::array<index_t, N> &strides) {
  int64_t offset = 0;
  for (size_t d = 0; d < N; ++d)
    offset += int64_t{indices[d]} * strides[d];
  return offset;
}

inline const std::vector<mireloOperator_t> kUnaryOperators = {
    MIRELO_OP_IDENTITY, MIRELO_OP_SQRT, MIRELO_OP_RELU,  MIRELO_OP_RCP,  MIRELO_OP_SIGMOID,
    MIRELO_OP_TANH,     MIRELO_OP_EXP,  MIRELO_OP_LOG,   MIRELO_OP_ABS,  MIRELO_OP_NEG,
    MIRELO_OP_SIN,      MIRELO_OP_CEIL, MIRELO_OP_FLOOR, MIRELO_OP_CONJ,
    MIRELO_OP_ADD}; // A binary operator: applied as the identity.
inline const std::vector<mireloOperator_t> kBinaryOperators = {MIRELO_OP_ADD, MIRELO_OP_MUL,
                                                               MIRELO_OP_MAX, MIRELO_OP_MIN};

} // namespace reference_kernels_random

#endif // MIRELO_TEST_INTERNAL_REFERENCE_KERNELS_RANDOM_HPP
