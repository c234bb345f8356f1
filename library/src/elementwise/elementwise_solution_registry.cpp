#include "library/src/elementwise/elementwise_solution_registry.hpp"

#include <algorithm>

#include "library/src/elementwise/device/candidate_instances.hpp"
#include "library/src/elementwise/elementwise_instance_selection.hpp"

namespace mirelo {

namespace {

// For each needle, in order, the position of its first occurrence in the
// haystack; a needle the haystack lacks contributes no entry.
std::vector<int32_t> findIndices(const std::vector<int32_t> &haystack,
                                 const std::vector<int32_t> &needles) {
  std::vector<int32_t> indices;
  for (int32_t needle : needles) {
    const auto found = std::find(haystack.begin(), haystack.end(), needle);
    if (found != haystack.end())
      indices.push_back(static_cast<int32_t>(found - haystack.begin()));
  }
  return indices;
}

// A device problem whose scalars are all 1 and whose operators are all the
// identity is a plain copy; host queries always want the scaling kernels.
bool isPlainCopy(const std::vector<double> &scalarValues,
                 const std::vector<mireloOperator_t> &operators,
                 ElementwiseExecutionSpaceType_t instanceType) {
  return instanceType == ElementwiseExecutionSpaceType_t::DEVICE &&
         std::all_of(scalarValues.begin(), scalarValues.end(),
                     [](double value) { return value == 1.0; }) &&
         std::all_of(operators.begin(), operators.end(),
                     [](mireloOperator_t op) { return op == MIRELO_OP_IDENTITY; });
}

} // namespace

ElementwiseSolutionRegistry::ElementwiseSolutionRegistry() = default;

ElementwiseSolutionRegistry::~ElementwiseSolutionRegistry() = default;

std::vector<ElementwiseSolution *> ElementwiseSolutionRegistry::query(
    const std::vector<double> &scalarValues, const std::vector<size_t> &lengths,
    const std::vector<mireloDataType_t> &inDataTypes,
    const std::vector<mireloDataType_t> &outDataTypes,
    const std::vector<std::vector<int32_t>> &inModesArray,
    const std::vector<std::vector<int32_t>> &outModesArray,
    const std::vector<mireloOperator_t> &operators,
    ElementwiseExecutionSpaceType_t instanceType) const {
  // Without the output's modes (and, on the device, the first input's) the
  // problem has no rank to look up.
  if (outModesArray.empty() || inModesArray.empty())
    return {};

  const auto nDims = static_cast<index_t>(outModesArray.front().size());

  InstanceHyperParams instanceParams{};
  if (instanceType == ElementwiseExecutionSpaceType_t::DEVICE) {
    const std::vector<int32_t> outputDims =
        findIndices(inModesArray.front(), outModesArray.front());
    instanceParams = selectInstanceParams(lengths, outputDims, inDataTypes, outDataTypes, nDims);
  }

  const PermutationOpId_t scale = isPlainCopy(scalarValues, operators, instanceType)
                                      ? PermutationOpId_t::PASS_THROUGH
                                      : PermutationOpId_t::SCALE;

  const std::vector<Uid> hashCodes =
      zorb::tensor_operation::device::instance::getHashCodeOfBestPerfInstances(
          inDataTypes, outDataTypes, scale, nDims, instanceParams);

  std::vector<ElementwiseSolution *> solutions;
  for (Uid code : hashCodes) {
    const auto found = mAllSolutions.find(code);
    if (found != mAllSolutions.end())
      solutions.push_back(found->second.get());
  }
  return solutions;
}

void ElementwiseSolutionRegistry::registerSolutions(ElementwiseSolutionMap &&solutions) {
  // try_emplace leaves the incoming owner untouched when the key is taken;
  // clear() below then destroys it, so the first registration wins.
  for (auto &[key, solution] : solutions)
    mAllSolutions.try_emplace(key, std::move(solution));
  solutions.clear();
}

} // namespace mirelo
