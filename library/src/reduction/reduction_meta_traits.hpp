// Compile-time facts of a reduction operator type.
#ifndef MIRELO_REDUCTION_REDUCTION_META_TRAITS_HPP
#define MIRELO_REDUCTION_REDUCTION_META_TRAITS_HPP

#include "zorb/utility/data_type.hpp"

#include "device/mirelo_device_reduce.hpp"

namespace mirelo {

template <typename T, typename Enabler = void> struct MetaTraits;

// The ranks and flags of a reduction operator, read from the template
// arguments of its MireloDeviceReduce interface. A kernel reaches it through
// its MireloDeviceReduceBase alias.
template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim, typename ReduceOperation,
          typename InElementwiseOperation, typename PriorDestElementwiseOperation,
          typename AccElementwiseOperation, bool PropagateNan, bool OutputIndex>
struct MetaTraits<zorb::tensor_operation::device::MireloDeviceReduce<
    InDataType, AccDataType, OutDataType, Rank, NumReduceDim, ReduceOperation,
    InElementwiseOperation, PriorDestElementwiseOperation,
    AccElementwiseOperation, PropagateNan, OutputIndex>> {
  static constexpr zorb::index_t TensorRank = Rank;
  static constexpr zorb::index_t TensorNumReduceDim = NumReduceDim;
  static constexpr bool TensorPropagateNan = PropagateNan;
  static constexpr bool TensorOutputIndex = OutputIndex;
};

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_META_TRAITS_HPP
