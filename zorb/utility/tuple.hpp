// The kernel framework's heterogeneous list: both a list of element types
// (Tuple<float, float>) and a holder of one value per type.
#ifndef ZORB_UTILITY_TUPLE_HPP
#define ZORB_UTILITY_TUPLE_HPP

#include <tuple>

namespace zorb {

// The standard tuple already provides everything the kernels need (get,
// apply, tuple_size, tuple_element); the framework name keeps the kernels'
// spelling independent of that choice.
template <typename... Ts> using Tuple = std::tuple<Ts...>;

} // namespace zorb

#endif // ZORB_UTILITY_TUPLE_HPP
