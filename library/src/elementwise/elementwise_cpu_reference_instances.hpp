// The registry of the host reference solutions: one per number of inputs,
// element type and rank, 60 in all, built on first use.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_HPP

#include <memory>

#include "singleton.hpp"

#include "library/src/elementwise/elementwise_solution_registry.hpp"

namespace mirelo {

class ElementwiseCpuReferenceInstances
    : public ElementwiseSolutionRegistry,
      public LazySingleton<ElementwiseCpuReferenceInstances> {
public:
  // Registers every reference solution. Public only because the singleton
  // builds the object with std::make_unique; use instance() to reach the
  // one registry of the process rather than building another.
  ElementwiseCpuReferenceInstances();
  ~ElementwiseCpuReferenceInstances() override;

  ElementwiseCpuReferenceInstances(const ElementwiseCpuReferenceInstances &) = delete;
  ElementwiseCpuReferenceInstances &operator=(const ElementwiseCpuReferenceInstances &) = delete;

private:

  // One registration step per rank, each in a source of its own so that the
  // template instantiations are spread over several translation units.
  void ElementwiseCpuReference2DInstances();
  void ElementwiseCpuReference3DInstances();
  void ElementwiseCpuReference4DInstances();
  void ElementwiseCpuReference5DInstances();
  void ElementwiseCpuReference6DInstances();
};

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_INSTANCES_HPP
