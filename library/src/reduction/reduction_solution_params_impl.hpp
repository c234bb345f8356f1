// The parameter record of one reference-reduce kernel and the key it hashes
// to.
#ifndef MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_IMPL_HPP
#define MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_IMPL_HPP

#include <cstddef>
#include <functional>
#include <type_traits>

#include "data_types.hpp"
#include "hash.hpp"
#include "zorb/utility/reduction_operator.hpp"

#include "reduction_meta_traits.hpp"
#include "reduction_solution_params.hpp"

namespace mirelo {

namespace reduction_detail {

template <typename ReduceOperation> constexpr mireloOperator_t reduceOperatorId() {
  if constexpr (std::is_same_v<ReduceOperation, zorb::reduce::Add>)
    return MIRELO_OP_ADD;
  else if constexpr (std::is_same_v<ReduceOperation, zorb::reduce::Mul>)
    return MIRELO_OP_MUL;
  else if constexpr (std::is_same_v<ReduceOperation, zorb::reduce::Min>)
    return MIRELO_OP_MIN;
  else if constexpr (std::is_same_v<ReduceOperation, zorb::reduce::Max>)
    return MIRELO_OP_MAX;
  else
    return MIRELO_OP_UNKNOWN;
}

} // namespace reduction_detail

// Every answer is a constant of the kernel type DeviceOp: a solution serves
// exactly the problems of its instantiation.
template <typename DeviceOp>
struct ReductionSolutionParamsImpl : public ReductionSolutionParams {
  using DeviceReduce = typename DeviceOp::MireloDeviceReduceBase;
  using Traits = MetaTraits<DeviceReduce>;

  ~ReductionSolutionParamsImpl() override {}

  int32_t rankIn() const override { return Traits::TensorRank; }
  int32_t numReducedDim() const override { return Traits::TensorNumReduceDim; }
  bool propagateNan() const override { return Traits::TensorPropagateNan; }
  bool outputIndex() const override { return Traits::TensorOutputIndex; }

  mireloDataType_t typeIn() const override {
    return MireloDataType_v<typename DeviceReduce::InDataType>;
  }

  // The accumulation type, not the element type: half and bfloat16 kernels
  // accumulate in single precision and answer MIRELO_COMPUTE_DESC_32F.
  mireloComputeDescriptor_t typeAcc() const override {
    return convertToComputeType(
        MireloDataType_v<typename DeviceReduce::AccDataType>);
  }

  mireloDataType_t typeOut() const override {
    return MireloDataType_v<typename DeviceReduce::OutDataType>;
  }

  mireloOperator_t opReduce() const override {
    return reduction_detail::reduceOperatorId<
        typename DeviceReduce::ReduceOperation>();
  }
};

} // namespace mirelo

// The registry's key of a solution: the eight parameters folded in the order
// of ReductionSolutionRegistry::Query::query's arguments, which differs from
// the getters' declaration order.
template <> struct std::hash<mirelo::ReductionSolutionParams> {
  size_t operator()(const mirelo::ReductionSolutionParams &params) const {
    return mirelo::Hash{}(params.typeIn(), params.typeAcc(), params.typeOut(),
                          params.rankIn(), params.numReducedDim(),
                          params.opReduce(), params.propagateNan(),
                          params.outputIndex());
  }
};

#endif // MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_IMPL_HPP
