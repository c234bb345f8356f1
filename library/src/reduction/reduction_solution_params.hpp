// What a reduction solution computes: the key under which it is found.
#ifndef MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_HPP
#define MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_HPP

#include <cstdint>

#include "mirelo_types.h"

namespace mirelo {

struct ReductionSolutionParams {
  ReductionSolutionParams() = default;
  ReductionSolutionParams(const ReductionSolutionParams &) = default;
  ReductionSolutionParams(ReductionSolutionParams &&) = default;
  ReductionSolutionParams &operator=(const ReductionSolutionParams &) = default;
  ReductionSolutionParams &operator=(ReductionSolutionParams &&) = default;
  virtual ~ReductionSolutionParams() {}

  virtual int32_t rankIn() const = 0;        // Modes of the input.
  virtual int32_t numReducedDim() const = 0; // Modes reduced away.
  virtual bool propagateNan() const = 0;
  virtual bool outputIndex() const = 0;
  virtual mireloDataType_t typeIn() const = 0;
  virtual mireloComputeDescriptor_t typeAcc() const = 0; // Accumulation.
  virtual mireloDataType_t typeOut() const = 0;
  virtual mireloOperator_t opReduce() const = 0;
};

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_SOLUTION_PARAMS_HPP
