// The interface of an elementwise kernel: NumInput tensors combined element
// by element into NumOutput tensors over one common index space of NumDim
// dimensions.
#ifndef ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_ELEMENTWISE_HPP
#define ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_ELEMENTWISE_HPP

#include <array>
#include <memory>
#include <tuple>

#include "zorb/tensor_operation/gpu/device/device_base.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/tuple.hpp"

namespace zorb {
namespace tensor_operation {
namespace device {

template <typename InDataTypeTuple, typename OutDataTypeTuple, typename ElementwiseOperation_,
          index_t NumDim_>
struct DeviceElementwise : public BaseOperator {
  using ElementwiseOperation = ElementwiseOperation_;
  static constexpr int NumInput = std::tuple_size_v<InDataTypeTuple>;
  static constexpr int NumOutput = std::tuple_size_v<OutDataTypeTuple>;
  static constexpr index_t NumDim = NumDim_;

  using Lengths = std::array<index_t, NumDim>;
  using Strides = std::array<index_t, NumDim>;

  // Every tensor's strides are given in the dimension order of `lengths`;
  // a permutation is an output whose strides come in another order.
  virtual std::unique_ptr<BaseArgument>
  MakeArgumentPointer(const Lengths &lengths,
                      const std::array<Strides, NumInput> &inStridesArray,
                      const std::array<Strides, NumOutput> &outStridesArray,
                      const std::array<const void *, NumInput> &in_dev_buffers,
                      const std::array<void *, NumOutput> &out_dev_buffers,
                      ElementwiseOperation elementwise_op) = 0;

  virtual std::unique_ptr<BaseInvoker> MakeInvokerPointer() = 0;
};

} // namespace device
} // namespace tensor_operation
} // namespace zorb

#endif // ZORB_TENSOR_OPERATION_GPU_DEVICE_DEVICE_ELEMENTWISE_HPP
