// Index sets and element offsets of the host reference kernels.
//
// A host kernel visits the elements of a tensor through an explicit list of
// index tuples rather than through nested loops, so that one kernel body
// serves every rank. The order of a list is part of the result: it fixes the
// order in which a reduction accumulates, and so its rounding.
#ifndef ZORB_LIBRARY_UTILITY_HOST_COMMON_UTIL_HPP
#define ZORB_LIBRARY_UTILITY_HOST_COMMON_UTIL_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorb {
namespace host_common {

// Every index tuple of the box [0, dim_lengths[0]) x ... x
// [0, dim_lengths[NDim - 1]), each once, in lexicographic order: entry 0
// varies slowest, the last entry fastest. A length of 0 or below anywhere
// makes the set empty.
template <int NDim>
static std::vector<std::array<int, NDim>>
get_index_set(const std::array<int, NDim> &dim_lengths) {
  static_assert(NDim >= 1, "an index set needs at least one dimension");

  std::vector<std::array<int, NDim>> index_set;
  if constexpr (NDim == 1) {
    for (int i = 0; i < dim_lengths[0]; ++i)
      index_set.push_back({i});
  } else {
    // The trailing dimensions are enumerated once and reused for every value
    // of the leading index.
    std::array<int, NDim - 1> partial_dim_lengths;
    for (int k = 1; k < NDim; ++k)
      partial_dim_lengths[k - 1] = dim_lengths[k];

    const std::vector<std::array<int, NDim - 1>> partial_index_set =
        get_index_set<NDim - 1>(partial_dim_lengths);

    for (int i = 0; i < dim_lengths[0]; ++i) {
      for (const auto &partial_index : partial_index_set) {
        std::array<int, NDim> index;
        index[0] = i;
        for (int k = 1; k < NDim; ++k)
          index[k] = partial_index[k - 1];
        index_set.push_back(index);
      }
    }
  }
  return index_set;
}

// The element offset of an index tuple: the sum of index[k] * strides[k],
// each product formed in 64 bits so that a large tensor's offset does not
// wrap in the 32-bit index type.
template <int NDim>
static size_t get_offset_from_index(const std::array<int, NDim> &strides,
                                    const std::array<int, NDim> &index) {
  int64_t offset = 0;
  for (int k = 0; k < NDim; ++k)
    offset += static_cast<int64_t>(index[k]) * static_cast<int64_t>(strides[k]);
  return static_cast<size_t>(offset);
}

} // namespace host_common
} // namespace zorb

#endif // ZORB_LIBRARY_UTILITY_HOST_COMMON_UTIL_HPP
