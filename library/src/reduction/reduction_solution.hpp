// A runnable way of computing a reduction: one kernel with the parameters
// that say which problems it serves.
#ifndef MIRELO_REDUCTION_REDUCTION_SOLUTION_HPP
#define MIRELO_REDUCTION_REDUCTION_SOLUTION_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mirelo_types.h"
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/device/device_base.hpp"

#include "reduction_solution_params.hpp"

namespace mirelo {

struct ReductionMetrics {
  size_t mElements = 0; // Elements of A.
  size_t mBytes = 0;    // Bytes of A and of the output.
};

// One prepared call of a solution's kernel. The invoker is declared after
// the argument, so it is destroyed first.
struct ReductionArgs {
  std::unique_ptr<zorb::tensor_operation::device::BaseArgument> mInvokerArgPtr;
  std::unique_ptr<zorb::tensor_operation::device::BaseInvoker> mInvokerPtr;
  ReductionMetrics mMetrics;
  bool mValid = false; // Whether the kernel accepts the problem.
};

class ReductionSolution {
public:
  ReductionSolution(
      std::unique_ptr<zorb::tensor_operation::device::BaseOperator> &&deviceOp,
      std::unique_ptr<ReductionSolutionParams> &&params);

  ReductionSolution(const ReductionSolution &) = delete;
  ReductionSolution &operator=(const ReductionSolution &) = delete;

  // Releases the kernel before its parameter record: mDeviceOp is declared
  // after mParams, so it is destroyed first.
  virtual ~ReductionSolution() = default;

  // Turns one problem into the kernel's argument and invoker. C is the
  // output, which also holds the prior values that beta scales; c_lengths
  // and c_strides stand in A's mode order.
  virtual ReductionArgs makeArgs(const std::vector<size_t> &a_lengths,
                                 const std::vector<size_t> &a_strides,
                                 const std::vector<int32_t> &a_modes,
                                 const std::vector<size_t> &c_lengths,
                                 const std::vector<size_t> &c_strides,
                                 const std::vector<int32_t> &c_modes,
                                 mireloOperator_t aOp, mireloOperator_t cOp,
                                 double alpha, double beta, const void *A,
                                 void *C, mireloOperator_t opReduce) const = 0;

  // Builds the arguments and, when the kernel accepts them, runs them.
  // Answers whether it ran and the time the kernel reported. metrics, when
  // not null, receives the problem's counts also for a refused problem.
  std::pair<bool, float>
  operator()(const std::vector<size_t> &a_lengths,
             const std::vector<size_t> &a_strides,
             const std::vector<int32_t> &a_modes,
             const std::vector<size_t> &c_lengths,
             const std::vector<size_t> &c_strides,
             const std::vector<int32_t> &c_modes, mireloOperator_t aOp,
             mireloOperator_t cOp, double alpha, double beta, const void *A,
             void *C, mireloOperator_t opReduce,
             const StreamConfig &streamConfig, ReductionMetrics *metrics) const;

  const std::unique_ptr<ReductionSolutionParams> &params() const {
    return mParams;
  }

  // The type hash of the kernel's dynamic type: one uid per kernel class.
  size_t uid() const;

  std::string kernelName() const;

protected:
  std::unique_ptr<ReductionSolutionParams> mParams;
  std::unique_ptr<zorb::tensor_operation::device::BaseOperator> mDeviceOp;
};

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_SOLUTION_HPP
