// Making the reference solution of one reduction problem class.
#ifndef MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_IMPL_HPP
#define MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_IMPL_HPP

#include <memory>
#include <vector>

#include "mirelo_element_wise_operation.hpp"
#include "mirelo_types.h"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/reduction_enums.hpp"
#include "zorb/utility/reduction_operator.hpp"

#include "device/mirelo_reference_reduce.hpp"
#include "reduction_solution.hpp"
#include "reduction_solution_impl.hpp"

namespace mirelo {

namespace reduction_detail {

// The framework's reduce operation of a library operator. The two
// enumerations order minimum and maximum differently.
constexpr zorb::ReduceTensorOp reduceTensorOpOf(mireloOperator_t opReduce) {
  switch (opReduce) {
  case MIRELO_OP_ADD:
    return zorb::ReduceTensorOp::ADD;
  case MIRELO_OP_MUL:
    return zorb::ReduceTensorOp::MUL;
  case MIRELO_OP_MIN:
    return zorb::ReduceTensorOp::MIN;
  case MIRELO_OP_MAX:
    return zorb::ReduceTensorOp::MAX;
  default:
    return zorb::ReduceTensorOp::NORM2; // Has no reduce operator type.
  }
}

} // namespace reduction_detail

// One new solution for the problem class given by the template arguments:
// a reference-reduce kernel of that class wrapped in its solution.
template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim, mireloOperator_t opReduce,
          bool PropagateNan, bool OutputIndex>
std::vector<std::unique_ptr<ReductionSolution>> enumerateReferenceSolutions() {
  constexpr zorb::ReduceTensorOp ReduceOpId =
      reduction_detail::reduceTensorOpOf(opReduce);
  using ReduceOperation =
      typename zorb::reduce_binary_operator<ReduceOpId>::opType;
  using MireloUnaryOp = zorb::tensor_operation::element_wise::MireloUnaryOp;
  using PassThrough = zorb::tensor_operation::element_wise::PassThrough;
  using DeviceOp = zorb::tensor_operation::host::ReferenceReduce<
      InDataType, AccDataType, OutDataType, Rank, NumReduceDim, ReduceOperation,
      MireloUnaryOp, MireloUnaryOp, PassThrough, PropagateNan, OutputIndex>;

  std::unique_ptr<ReductionSolution> solution =
      std::make_unique<ReductionSolutionImpl<DeviceOp>>(
          std::make_unique<DeviceOp>());
  std::vector<std::unique_ptr<ReductionSolution>> result;
  result.reserve(1);
  result.push_back(std::move(solution));
  return result;
}

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_IMPL_HPP
