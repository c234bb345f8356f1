/*
 * Fills the host reference registry when its singleton is first built, by running the registration
 * step of each rank from 2 to 6.
 */
#include "library/src/elementwise/elementwise_cpu_reference_instances.hpp"

namespace mirelo {

// Ranks 2 to 6 are the only ones registered, so a problem of any other rank gets no reference
// solution.
ElementwiseCpuReferenceInstances::ElementwiseCpuReferenceInstances() {
  ElementwiseCpuReference2DInstances();
  ElementwiseCpuReference3DInstances();
  ElementwiseCpuReference4DInstances();
  ElementwiseCpuReference5DInstances();
  ElementwiseCpuReference6DInstances();
}

ElementwiseCpuReferenceInstances::~ElementwiseCpuReferenceInstances() = default;

} // namespace mirelo
