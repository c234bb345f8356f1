// The uniform interface behind which each elementwise kernel instance is
// offered to the reference entry points, and the argument record it answers
// a problem with.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mirelo_types.h"
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/device/device_base.hpp"

#include "library/src/elementwise/elementwise_types.hpp"

namespace mirelo {

// The kernel argument and invoker prepared for one problem. The
// value-initialised record (no argument, no invoker, not valid) is a
// solution's answer that it cannot take the problem.
struct ElementwiseArgs {
  std::unique_ptr<zorb::tensor_operation::device::BaseArgument> mInvokerArgPtr;
  std::unique_ptr<zorb::tensor_operation::device::BaseInvoker> mInvokerPtr;
  index_t mSize = 0; // Number of output elements.
  bool mValid = false;
};

// One elementwise kernel instance. The solution owns its kernel operator;
// the registry owns the solution.
class ElementwiseSolution {
public:
  explicit ElementwiseSolution(
      std::unique_ptr<zorb::tensor_operation::device::BaseOperator> &&deviceOp);
  virtual ~ElementwiseSolution();

  ElementwiseSolution(const ElementwiseSolution &) = delete;
  ElementwiseSolution &operator=(const ElementwiseSolution &) = delete;

  // Builds the kernel's argument and invoker for one problem given as plain
  // lists: one entry per input in input order, one for the output. A problem
  // the kernel cannot take gets the empty record, never an exception.
  virtual ElementwiseArgs makeArgs(const std::vector<double> &scalarValues,
                                   const std::vector<std::vector<size_t>> &inLengthsArray,
                                   const std::vector<std::vector<size_t>> &inStridesArray,
                                   const std::vector<std::vector<int>> &inModesArray,
                                   const std::vector<std::vector<size_t>> &outLengthsArray,
                                   const std::vector<std::vector<size_t>> &outStridesArray,
                                   const std::vector<std::vector<int>> &outModesArray,
                                   const std::vector<mireloOperator_t> &operators,
                                   const std::vector<const void *> &inBuffers,
                                   const std::vector<void *> &outBuffers) const = 0;

  // Runs prepared arguments; -1.0 when they are incomplete or not valid,
  // otherwise what the invoker reports.
  float run(const ElementwiseArgs &args, const StreamConfig &streamConfig) const;

  // The kernel class's identity, read back from its hexadecimal type hash.
  size_t uid() const;

  std::string kernelName() const;

protected:
  std::unique_ptr<zorb::tensor_operation::device::BaseOperator> mDeviceOp;
};

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_HPP
