// A combining hash over any sequence of values.
//
// The solution registries key their solutions by these codes and the
// plan-cache keys are built from them, so a code computed here must equal one
// computed anywhere else, in any build, bit for bit. Every step is therefore
// spelled out instead of leaning on the standard library's hashes, whose
// values for integers, strings and containers are implementation choices.
#ifndef MIRELO_LIBRARY_HASH_HPP
#define MIRELO_LIBRARY_HASH_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace mirelo {

// Folds values left to right into a 64-bit code, starting from the seed 0.
//
// Integers and enumerations enter as their value widened to 64 bits (signed
// types sign-extended), bool as 0 or 1, a std::string as its FNV-1a 64 code,
// any other type through its std::hash specialisation. A vector is folded
// into one value when further values follow it, but its elements are
// combined into the running seed one by one when it is the last value: the
// registries' stored keys were computed that way, so both forms stay.
//
// Calling it with a non-const size_t lvalue first selects the seeded form,
// which updates that seed and returns nothing.
class Hash {
public:
  static constexpr size_t kGoldenRatio = 0x9e3779b9;
  static constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
  static constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

  template <typename... Ts> size_t operator()(const Ts &...values) const {
    size_t seed = 0;
    (*this)(seed, values...);
    return seed;
  }

  // Seeded forms: feed the values into a seed the caller holds.
  void operator()(size_t &) const {}

  template <typename T, typename... Rest>
  void operator()(size_t &seed, const T &value, const Rest &...rest) const {
    combine(seed, valueHash(value));
    (*this)(seed, rest...);
  }

  // A vector in last position contributes each element, not its fold.
  template <typename T, typename Alloc>
  void operator()(size_t &seed, const std::vector<T, Alloc> &values) const {
    for (const auto &element : values)
      combine(seed, valueHash(element));
  }

  static constexpr void combine(size_t &seed, size_t h) {
    seed ^= h + kGoldenRatio + (seed << 6) + (seed >> 2);
  }

  // The value one argument contributes to a combine step.
  template <typename T> static size_t valueHash(const T &value) {
    if constexpr (std::is_same_v<T, bool>) {
      return value ? 1 : 0;
    } else if constexpr (std::is_enum_v<T>) {
      return widen(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
      return widen(value);
    } else {
      // An address differs from run to run, so a code built from one could
      // never match a stored code; a C string would hash by address too.
      static_assert(!std::is_pointer_v<T>,
                    "Hash takes values, not pointers; pass a std::string");
      return std::hash<T>{}(value);
    }
  }

  template <typename T, typename Alloc>
  static size_t valueHash(const std::vector<T, Alloc> &values) {
    size_t folded = 0;
    for (const auto &element : values)
      combine(folded, valueHash(element));
    return folded;
  }

  static size_t valueHash(const std::string &text) {
    uint64_t h = kFnvOffsetBasis;
    for (char c : text) {
      h ^= static_cast<unsigned char>(c);
      h *= kFnvPrime;
    }
    return static_cast<size_t>(h);
  }

private:
  template <typename Int> static constexpr size_t widen(Int value) {
    if constexpr (std::is_signed_v<Int>)
      return static_cast<size_t>(static_cast<int64_t>(value));
    else
      return static_cast<size_t>(static_cast<uint64_t>(value));
  }
};

} // namespace mirelo

#endif // MIRELO_LIBRARY_HASH_HPP
