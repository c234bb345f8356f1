// The factory of the host reference solutions and the registration of all
// twelve of one rank. Included only by the per-rank registration sources.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_IMPL_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_IMPL_HPP

#include <memory>

#include "hash.hpp"
#include "mirelo_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/combined_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/tuple.hpp"

#include "library/src/elementwise/device/instance_params.hpp"
#include "library/src/elementwise/device/reference_permutation.hpp"
#include "library/src/elementwise/elementwise_solution_impl.hpp"
#include "library/src/elementwise/elementwise_solution_registry.hpp"

namespace mirelo {

// One reference solution, filed under the hash code of its instance record
// built at compile time. The registry's host query must compute the same
// code from run-time data types, or the solution is never found.
template <typename InDataTypeTuple, typename OutDataTypeTuple, typename ElementOp,
          index_t NumDim>
ElementwiseSolutionMap enumerateReferenceSolutions() {
  using DeviceOp = zorb::tensor_operation::device::DeviceElementwise<InDataTypeTuple,
                                                                     OutDataTypeTuple,
                                                                     ElementOp, NumDim>;
  using namespace zorb::tensor_operation::device::instance;

  auto solution = std::make_unique<ElementwiseSolutionImpl<DeviceOp>>(
      std::make_unique<ReferencePermutation<InDataTypeTuple, OutDataTypeTuple, ElementOp,
                                            NumDim>>());
  const Uid key = Hash{}(DeviceElementwiseParams::Gen<InDataTypeTuple, OutDataTypeTuple,
                                                      PermutationOpId_t::SCALE, NumDim>());
  ElementwiseSolutionMap solutions;
  solutions.emplace(key, std::move(solution));
  return solutions;
}

namespace reference_ops {

namespace ew = zorb::tensor_operation::element_wise;

// Double precision scales in double; every other type in single precision.
template <typename T>
using ScaleOf = std::conditional_t<std::is_same_v<T, double>, ew::ScaleF64, ew::Scale>;

template <typename T> using Unary = ew::UnaryCombinedOp<ew::MireloUnaryOp, ScaleOf<T>>;

template <typename T>
using Binary = ew::BinaryWithUnaryCombinedOp<ew::MireloBinaryOp, Unary<T>, Unary<T>>;

template <typename T>
using Trinary = ew::TrinaryWithUnaryCombinedOp<ew::MireloBinaryOp, ew::MireloBinaryOp, Unary<T>,
                                               Unary<T>, Unary<T>>;

} // namespace reference_ops

// Hands the twelve reference solutions of one rank to `registerSolutions`,
// in registration order: one, two and three inputs, each for double, float,
// half and bfloat16.
template <index_t NumDim, typename Register>
void registerReferenceSolutionsOfRank(const Register &registerSolutions) {
  using zorb::bhalf_t;
  using zorb::half_t;
  using zorb::Tuple;
  using namespace reference_ops;

  registerSolutions(enumerateReferenceSolutions<Tuple<double>, Tuple<double>, Unary<double>, NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<float>, Tuple<float>, Unary<float>, NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<half_t>, Tuple<half_t>, Unary<half_t>, NumDim>());
  registerSolutions(
      enumerateReferenceSolutions<Tuple<bhalf_t>, Tuple<bhalf_t>, Unary<bhalf_t>, NumDim>());

  registerSolutions(enumerateReferenceSolutions<Tuple<double, double>, Tuple<double>, Binary<double>,
                                       NumDim>());
  registerSolutions(
      enumerateReferenceSolutions<Tuple<float, float>, Tuple<float>, Binary<float>, NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<half_t, half_t>, Tuple<half_t>, Binary<half_t>,
                                       NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<bhalf_t, bhalf_t>, Tuple<bhalf_t>,
                                       Binary<bhalf_t>, NumDim>());

  registerSolutions(enumerateReferenceSolutions<Tuple<double, double, double>, Tuple<double>,
                                       Trinary<double>, NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<float, float, float>, Tuple<float>, Trinary<float>,
                                       NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<half_t, half_t, half_t>, Tuple<half_t>,
                                       Trinary<half_t>, NumDim>());
  registerSolutions(enumerateReferenceSolutions<Tuple<bhalf_t, bhalf_t, bhalf_t>, Tuple<bhalf_t>,
                                       Trinary<bhalf_t>, NumDim>());
}

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_IMPL_HPP
