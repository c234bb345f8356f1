// The reduction solution of one reference-reduce kernel instantiation.
#ifndef MIRELO_REDUCTION_REDUCTION_SOLUTION_IMPL_HPP
#define MIRELO_REDUCTION_REDUCTION_SOLUTION_IMPL_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mirelo_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"

#include "reduction_kernel_shape.hpp"
#include "reduction_solution.hpp"
#include "reduction_solution_params_impl.hpp"

namespace mirelo {

// Each instantiation serves one kernel type DeviceOp. Its rank, reduced-mode count and output-mode
// count come from DeviceOp's reduce base at compile time and size every array that makeArgs
// builds.
template <typename DeviceOp, typename Enabler = void>
class ReductionSolutionImpl : public ReductionSolution {
public:
  // The kernel is stored through its BaseOperator base and paired with a parameter record of the
  // same DeviceOp type, so params() and makeArgs describe the same kernel.
  explicit ReductionSolutionImpl(std::unique_ptr<DeviceOp> &&deviceOp)
      : ReductionSolution(
            std::unique_ptr<zorb::tensor_operation::device::BaseOperator>(
                std::move(deviceOp)),
            std::make_unique<ReductionSolutionParamsImpl<DeviceOp>>()) {}

  // Translates the problem into the kernel's fixed-size 32-bit arrays. A
  // problem that does not fit this instantiation (see
  // makeReductionKernelShape) is answered as not accepted, with no argument.
  ReductionArgs makeArgs(const std::vector<size_t> &a_lengths,
                         const std::vector<size_t> &a_strides,
                         const std::vector<int32_t> &a_modes,
                         const std::vector<size_t> &c_lengths,
                         const std::vector<size_t> &c_strides,
                         const std::vector<int32_t> &c_modes,
                         mireloOperator_t aOp, mireloOperator_t cOp,
                         double alpha, double beta, const void *A, void *C,
                         mireloOperator_t /*opReduce*/) const override {
    // The constructor stored a DeviceOp, so this cast recovers the typed kernel. A failed cast
    // answers a default ReductionArgs, which is not valid and has zero metrics.
    auto *deviceOp = dynamic_cast<DeviceOp *>(mDeviceOp.get());
    if (deviceOp == nullptr)
      return ReductionArgs{};

    ReductionKernelShape shape;
    // A false answer refuses the problem before any array is filled, with no argument and no
    // metrics.
    if (!makeReductionKernelShape(Rank, NumReduceDim, a_lengths, a_strides,
                                  a_modes, c_lengths, c_strides, c_modes,
                                  shape))
      return ReductionArgs{};

    std::array<zorb::index_t, Rank> arrInLengths;
    std::array<zorb::index_t, Rank> arrInStrides;
    std::array<zorb::index_t, OutputDim> arrOutLengths;
    std::array<zorb::index_t, OutputDim> arrOutStrides;
    std::array<int, NumReduceDim> reduceDims;
    // Each copy reads exactly the array's length from the shape, which relies on the check above.
    copyToArray(shape.inLengths, arrInLengths);
    copyToArray(shape.inStrides, arrInStrides);
    copyToArray(shape.outLengths, arrOutLengths);
    copyToArray(shape.outStrides, arrOutStrides);
    copyToArray(shape.reduceDims, reduceDims);

    ReductionArgs args;
    // aOp and cOp become the kernel's first two element operations and the third passes values
    // through. opReduce is not passed because the kernel type fixes its reduce operator.
    args.mInvokerArgPtr = deviceOp->MakeArgumentPointer(
        arrInLengths, arrInStrides, arrOutLengths, arrOutStrides, reduceDims,
        alpha, beta, A, nullptr, C, nullptr,
        zorb::tensor_operation::element_wise::MireloUnaryOp(aOp),
        zorb::tensor_operation::element_wise::MireloUnaryOp(cOp),
        zorb::tensor_operation::element_wise::PassThrough{});
    args.mInvokerPtr = deviceOp->MakeInvokerPointer();
    // Metrics are filled before the support check, so a refused argument still carries the counts.
    // The byte size is that of the input element type.
    args.mMetrics = reductionMetrics(a_lengths, c_lengths, sizeof(InDataType));
    // This is the kernel's own verdict on the built argument, and operator() runs nothing unless
    // it is true.
    args.mValid = deviceOp->IsSupportedArgument(args.mInvokerArgPtr.get());
    return args;
  }

private:
  using DeviceReduce = typename DeviceOp::MireloDeviceReduceBase;
  using InDataType = typename DeviceReduce::InDataType;

  static constexpr int Rank = MetaTraits<DeviceReduce>::TensorRank;
  static constexpr int NumReduceDim =
      MetaTraits<DeviceReduce>::TensorNumReduceDim;
  static constexpr int OutputDim = DeviceReduce::NumOutDim;

  // The shape holds exactly as many entries as the array, each within the
  // 32-bit index type: makeReductionKernelShape has checked both.
  template <typename T, size_t N>
  static void copyToArray(const std::vector<size_t> &values,
                          std::array<T, N> &array) {
    // Only the first N entries of values are read, so values must hold at least N.
    for (size_t i = 0; i < N; ++i)
      array[i] = static_cast<T>(values[i]);
  }
};

} // namespace mirelo

// The registry's key of a solution: that of its parameter record.
template <> struct std::hash<mirelo::ReductionSolution> {
  size_t operator()(const mirelo::ReductionSolution &solution) const {
    // Two solutions with equal parameters hash alike even when their kernels differ. The registry
    // tells such solutions apart by uid.
    return std::hash<mirelo::ReductionSolutionParams>{}(*solution.params());
  }
};

#endif // MIRELO_REDUCTION_REDUCTION_SOLUTION_IMPL_HPP
