/*
 * Keeps the kernel operator a solution owns, runs prepared arguments through their invoker, and
 * derives the solution's identity and name from that operator. Without an operator, the identity
 * is 0 and the name is empty.
 */
#include "library/src/elementwise/elementwise_solution.hpp"

#include <sstream>
#include <utility>

namespace mirelo {

ElementwiseSolution::ElementwiseSolution(
    std::unique_ptr<zorb::tensor_operation::device::BaseOperator> &&deviceOp)
    : mDeviceOp(std::move(deviceOp)) {}

ElementwiseSolution::~ElementwiseSolution() = default;

float ElementwiseSolution::run(const ElementwiseArgs &args,
                               const StreamConfig &streamConfig) const {
  if (!args.mInvokerArgPtr || !args.mInvokerPtr || !args.mValid)
    return -1.0f;
  return args.mInvokerPtr->Run(args.mInvokerArgPtr.get(), streamConfig);
}

size_t ElementwiseSolution::uid() const {
  if (!mDeviceOp)
    return 0;
  // The type hash is read as hexadecimal text; text that does not parse yields 0.
  std::stringstream converter(mDeviceOp->GetTypeIdHashCode());
  size_t value = 0;
  converter >> std::hex >> value;
  return value;
}

std::string ElementwiseSolution::kernelName() const {
  return mDeviceOp ? mDeviceOp->GetTypeString() : std::string();
}

} // namespace mirelo
