// Owns elementwise solutions keyed by the hash codes of their kernel-instance
// records and answers a problem with the solutions that fit it.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_REGISTRY_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_REGISTRY_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mirelo_types.h"

#include "library/src/elementwise/elementwise_solution.hpp"
#include "library/src/elementwise/elementwise_types.hpp"

namespace mirelo {

using ElementwiseSolutionMap = std::unordered_map<Uid, std::unique_ptr<ElementwiseSolution>>;

// Base of the registries; only derived registries are created, and they are
// filled once, while they are built.
class ElementwiseSolutionRegistry {
public:
  virtual ~ElementwiseSolutionRegistry();

  // The registered solutions for a problem, in the order in which they
  // should be tried (the order of the candidate hash codes); empty when
  // nothing fits. The pointers stay owned by the registry.
  //
  // Host queries always look for SCALE instances with zero
  // hyper-parameters, so only reference solutions answer them; device
  // queries ask the instance selection for the hyper-parameters.
  std::vector<ElementwiseSolution *>
  query(const std::vector<double> &scalarValues, const std::vector<size_t> &lengths,
        const std::vector<mireloDataType_t> &inDataTypes,
        const std::vector<mireloDataType_t> &outDataTypes,
        const std::vector<std::vector<int32_t>> &inModesArray,
        const std::vector<std::vector<int32_t>> &outModesArray,
        const std::vector<mireloOperator_t> &operators,
        ElementwiseExecutionSpaceType_t instanceType) const;

  // Number of registered solutions.
  size_t size() const { return mAllSolutions.size(); }

protected:
  ElementwiseSolutionRegistry();
  ElementwiseSolutionRegistry(const ElementwiseSolutionRegistry &) = delete;
  ElementwiseSolutionRegistry(ElementwiseSolutionRegistry &&) = default;
  ElementwiseSolutionRegistry &operator=(const ElementwiseSolutionRegistry &) = delete;
  ElementwiseSolutionRegistry &operator=(ElementwiseSolutionRegistry &&) = default;

  // Takes over every entry; a key that is already registered keeps its
  // solution and the incoming one is destroyed. `solutions` is left empty.
  void registerSolutions(ElementwiseSolutionMap &&solutions);

private:
  ElementwiseSolutionMap mAllSolutions;
};

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_REGISTRY_HPP
