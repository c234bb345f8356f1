/*
 * Builds a solution from its kernel and parameter record, runs one problem through the subclass's
 * makeArgs, and reads an identity from the kernel's type hash. operator() calls makeArgs first,
 * then copies the metrics out, and runs the invoker only for an argument the kernel accepted.
 */
#include "reduction_solution.hpp"

#include <sstream>

namespace mirelo {

ReductionSolution::ReductionSolution(
    std::unique_ptr<zorb::tensor_operation::device::BaseOperator> &&deviceOp,
    std::unique_ptr<ReductionSolutionParams> &&params)
    : mParams(std::move(params)), mDeviceOp(std::move(deviceOp)) {}

std::pair<bool, float> ReductionSolution::operator()(
    const std::vector<size_t> &a_lengths, const std::vector<size_t> &a_strides,
    const std::vector<int32_t> &a_modes, const std::vector<size_t> &c_lengths,
    const std::vector<size_t> &c_strides, const std::vector<int32_t> &c_modes,
    mireloOperator_t aOp, mireloOperator_t cOp, double alpha, double beta,
    const void *A, void *C, mireloOperator_t opReduce,
    const StreamConfig &streamConfig, ReductionMetrics *metrics) const {
  ReductionArgs args =
      makeArgs(a_lengths, a_strides, a_modes, c_lengths, c_strides, c_modes,
               aOp, cOp, alpha, beta, A, C, opReduce);
  if (metrics != nullptr)
    *metrics = args.mMetrics;
  // A missing invoker or argument counts as a refusal just like an unsupported one, and the answer
  // is false with time 0.
  if (!args.mValid || !args.mInvokerPtr || !args.mInvokerArgPtr)
    return {false, 0.0f};
  const float time =
      args.mInvokerPtr->Run(args.mInvokerArgPtr.get(), streamConfig);
  return {true, time};
}

size_t ReductionSolution::uid() const {
  // The hash code text is read as hexadecimal, so "1f" gives 31. Text that does not parse leaves
  // id at 0.
  std::istringstream text(mDeviceOp->GetTypeIdHashCode());
  size_t id = 0;
  text >> std::hex >> id;
  return id;
}

std::string ReductionSolution::kernelName() const {
  return mDeviceOp->GetTypeString();
}

} // namespace mirelo
