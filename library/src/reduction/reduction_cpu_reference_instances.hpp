// The process-wide registry of all reference reduction solutions.
#ifndef MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_INSTANCES_HPP
#define MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_INSTANCES_HPP

#include <memory>

#include "singleton.hpp"

#include "reduction_solution_registry.hpp"

namespace mirelo {

// One reference solution for each combination of element types (half,
// bfloat16, single and double precision, input and output alike), input
// rank 1 to 6, one to all modes reduced, and the reduce operators add,
// multiply, minimum and maximum: 336 in all, registered in that order and
// kept until the process exits.
class ReductionCpuReferenceInstances
    : public ReductionSolutionRegistry,
      public LazySingleton<ReductionCpuReferenceInstances> {
public:
  ~ReductionCpuReferenceInstances() override {}

private:
  // Only the singleton's creation builds the registry.
  friend std::unique_ptr<ReductionCpuReferenceInstances>
  std::make_unique<ReductionCpuReferenceInstances>();

  ReductionCpuReferenceInstances();
  ReductionCpuReferenceInstances(const ReductionCpuReferenceInstances &) = delete;
  ReductionCpuReferenceInstances(ReductionCpuReferenceInstances &&) = delete;
  ReductionCpuReferenceInstances &
  operator=(const ReductionCpuReferenceInstances &) = delete;
  ReductionCpuReferenceInstances &
  operator=(ReductionCpuReferenceInstances &&) = delete;

  // Registers the four reduce operators of one shape: add, multiply,
  // minimum, maximum.
  template <typename InDataType, typename AccDataType, typename OutDataType,
            int Rank, int NumReduceDim>
  void registerShape();
};

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_INSTANCES_HPP
