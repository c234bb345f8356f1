// The rank-2 reference solutions.
#include "library/src/elementwise/elementwise_cpu_reference_instances.hpp"
#include "library/src/elementwise/elementwise_cpu_reference_instances_impl.hpp"

namespace mirelo {

void ElementwiseCpuReferenceInstances::ElementwiseCpuReference2DInstances() {
  // Every solution map handed to the callback is moved into registerSolutions; the lambda captures
  // this, so it must not run after this object is destroyed.
  registerReferenceSolutionsOfRank<2>(
      [this](ElementwiseSolutionMap &&solutions) { registerSolutions(std::move(solutions)); });
}

} // namespace mirelo
