// The operator interface of the reduction kernels.
#ifndef MIRELO_REDUCTION_DEVICE_MIRELO_DEVICE_REDUCE_HPP
#define MIRELO_REDUCTION_DEVICE_MIRELO_DEVICE_REDUCE_HPP

#include <array>
#include <memory>

#include "zorb/tensor_operation/gpu/device/device_base.hpp"
#include "zorb/utility/data_type.hpp"

namespace zorb {
namespace tensor_operation {
namespace device {

// A reduction of a tensor of Rank modes over NumReduceDim of them. The output
// is described by one length and stride per kept mode, in ascending input
// mode order, or by a single length and stride when every mode is reduced.
template <typename InDataType_, typename AccDataType_, typename OutDataType_,
          int Rank, int NumReduceDim, typename ReduceOperation_,
          typename InElementwiseOperation, typename PriorDestElementwiseOperation,
          typename AccElementwiseOperation, bool PropagateNan, bool OutputIndex>
struct MireloDeviceReduce : public BaseOperator {
  static_assert(1 <= NumReduceDim && NumReduceDim <= Rank,
                "a reduction reduces between one and all of its modes");

  using InDataType = InDataType_;
  using AccDataType = AccDataType_;
  using OutDataType = OutDataType_;
  using ReduceOperation = ReduceOperation_;

  static constexpr index_t NumOutDim =
      (Rank - NumReduceDim == 0) ? 1 : Rank - NumReduceDim;

  virtual std::unique_ptr<BaseArgument> MakeArgumentPointer(
      const std::array<index_t, Rank> inLengths,
      const std::array<index_t, Rank> inStrides,
      const std::array<index_t, NumOutDim> outLengths,
      const std::array<index_t, NumOutDim> outStrides,
      const std::array<int, NumReduceDim> reduceDims, double alpha, double beta,
      const void *in_host, const void *in_index_host, void *out_host,
      void *out_index_host, const InElementwiseOperation in_elementwise_op,
      const PriorDestElementwiseOperation prior_dest_elementwise_op,
      const AccElementwiseOperation acc_elementwise_op) = 0;

  virtual std::unique_ptr<BaseInvoker> MakeInvokerPointer() = 0;
};

} // namespace device
} // namespace tensor_operation
} // namespace zorb

#endif // MIRELO_REDUCTION_DEVICE_MIRELO_DEVICE_REDUCE_HPP
