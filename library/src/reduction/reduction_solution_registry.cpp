/*
 * Files borrowed solution pointers in two maps, one keyed by kernel uid and one by parameter hash,
 * and answers each lookup with a new Query over the solutions that match. registerSolutions files
 * each solution in the registry's own Query before the registry's storage takes ownership of it.
 * clear drops the storage and the index together. A Query returned by a lookup holds only
 * pointers, and they stay valid while the registry keeps its solutions.
 */
#include "reduction_solution_registry.hpp"

#include <algorithm>
#include <utility>

#include "hash.hpp"

#include "reduction_solution_impl.hpp"

namespace mirelo {

ReductionSolutionRegistry::Query::Query(
    const std::vector<ReductionSolution *> &solutions) {
  addSolutions(solutions);
}

ReductionSolutionRegistry::Query ReductionSolutionRegistry::Query::query(
    mireloDataType_t typeIn, mireloComputeDescriptor_t typeAcc,
    mireloDataType_t typeOut, int32_t rank, int32_t numReduceDim,
    mireloOperator_t opReduce, bool propagateNan, bool outputIndex) const {
  // The hash only selects a bucket. A key with no bucket answers an empty Query.
  const auto found = mSolutionHash.find(hashSolution(
      typeIn, typeAcc, typeOut, rank, numReduceDim, opReduce, propagateNan,
      outputIndex));
  if (found == mSolutionHash.end())
    return Query();

  std::vector<ReductionSolution *> matching;
  for (ReductionSolution *solution : found->second) {
    const ReductionSolutionParams &params = *solution->params();
    if (params.typeIn() == typeIn && params.typeAcc() == typeAcc &&
        params.typeOut() == typeOut && params.rankIn() == rank &&
        params.numReducedDim() == numReduceDim &&
        params.opReduce() == opReduce &&
        params.propagateNan() == propagateNan &&
        params.outputIndex() == outputIndex)
      matching.push_back(solution);
  }
  // The matches are indexed again in a new Query. Their uids were already unique in this index, so
  // none of them is dropped as a duplicate.
  return Query(matching);
}

ReductionSolutionRegistry::Query::HashId
ReductionSolutionRegistry::Query::hashSolution(
    mireloDataType_t typeIn, mireloComputeDescriptor_t typeAcc,
    mireloDataType_t typeOut, int32_t rank, int32_t numReduceDim,
    mireloOperator_t opReduce, bool propagateNan, bool outputIndex) {
  // This uses the same Hash and the same argument order as std::hash of ReductionSolutionParams. A
  // query's key therefore equals the key under which addSolution filed each solution.
  return Hash{}(typeIn, typeAcc, typeOut, rank, numReduceDim, opReduce,
                propagateNan, outputIndex);
}

void ReductionSolutionRegistry::Query::addSolution(ReductionSolution *solution) {
  const auto [position, inserted] =
      mAllSolutions.emplace(solution->uid(), solution);
  if (!inserted)
    return;
  try {
    // operator[] may create a bucket and push_back may allocate, and either can throw.
    mSolutionHash[std::hash<ReductionSolution>{}(*solution)].push_back(solution);
  } catch (...) {
    // Keep the two maps in step: a solution is in both or in neither.
    mAllSolutions.erase(position);
    throw;
  }
}

void ReductionSolutionRegistry::Query::addSolutions(
    const std::vector<ReductionSolution *> &solutions) {
  for (ReductionSolution *solution : solutions)
    addSolution(solution);
}

void ReductionSolutionRegistry::registerSolutions(
    std::vector<std::unique_ptr<ReductionSolution>> &&solutions) {
  for (auto &solution : solutions) {
    // Room in the storage first, so that once the index files the solution
    // the move that follows cannot fail: the index never points at a
    // solution that the registry does not own.
    if (mSolutionStorage.size() == mSolutionStorage.capacity())
      mSolutionStorage.reserve(std::max<size_t>(1, 2 * mSolutionStorage.capacity()));
    mSolutionQuery.addSolution(solution.get());
    mSolutionStorage.push_back(std::move(solution));
  }
}

void ReductionSolutionRegistry::clear() {
  mSolutionStorage.clear();
  mSolutionQuery = Query();
}

} // namespace mirelo
