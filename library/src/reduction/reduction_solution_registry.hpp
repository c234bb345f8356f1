// The owner of reduction solutions and their index by problem parameters.
#ifndef MIRELO_REDUCTION_REDUCTION_SOLUTION_REGISTRY_HPP
#define MIRELO_REDUCTION_REDUCTION_SOLUTION_REGISTRY_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mirelo_types.h"

#include "reduction_solution.hpp"

namespace mirelo {

class ReductionSolutionRegistry {
public:
  // An index over a set of solutions it does not own: by uid, and by the
  // hash of their parameters. Its pointers stay valid while the registry
  // that produced it keeps the solutions.
  class Query {
  public:
    using HashId = size_t;

    Query() = default;
    explicit Query(const std::vector<ReductionSolution *> &solutions);
    Query(const Query &) = default;
    Query &operator=(const Query &) = default;
    ~Query() = default;

    // The solutions that compute exactly this problem class. The 64-bit key
    // alone could let an argument list that is no registered combination
    // (an operator value that names no operator, an output with more modes
    // than the input) reach a kernel made for other counts, so the eight
    // parameters of each solution found are compared as well.
    Query query(mireloDataType_t typeIn, mireloComputeDescriptor_t typeAcc,
                mireloDataType_t typeOut, int32_t rank, int32_t numReduceDim,
                mireloOperator_t opReduce, bool propagateNan,
                bool outputIndex) const;

    const std::unordered_map<size_t, ReductionSolution *> &solutions() const {
      return mAllSolutions;
    }

    uint32_t solutionCount() const {
      return static_cast<uint32_t>(mAllSolutions.size());
    }

  private:
    friend class ReductionSolutionRegistry;

    static HashId hashSolution(mireloDataType_t typeIn,
                               mireloComputeDescriptor_t typeAcc,
                               mireloDataType_t typeOut, int32_t rank,
                               int32_t numReduceDim, mireloOperator_t opReduce,
                               bool propagateNan, bool outputIndex);

    // Files a solution under its uid and its parameter hash. A second
    // solution with a uid already present is filed nowhere.
    void addSolution(ReductionSolution *solution);
    void addSolutions(const std::vector<ReductionSolution *> &solutions);

    std::unordered_map<size_t, ReductionSolution *> mAllSolutions;
    std::unordered_map<HashId, std::vector<ReductionSolution *>> mSolutionHash;
  };

  virtual ~ReductionSolutionRegistry() = default;

  template <typename... Ts> Query querySolutions(Ts... ts) const {
    return mSolutionQuery.query(ts...);
  }

  uint32_t solutionCount() const {
    return static_cast<uint32_t>(mSolutionStorage.size());
  }

  void clear();

protected:
  ReductionSolutionRegistry() = default;
  ReductionSolutionRegistry(const ReductionSolutionRegistry &) = default;
  ReductionSolutionRegistry(ReductionSolutionRegistry &&) = default;
  ReductionSolutionRegistry &operator=(const ReductionSolutionRegistry &) = default;
  ReductionSolutionRegistry &operator=(ReductionSolutionRegistry &&) = default;

  // Takes the solutions over, in order. The caller's vector keeps its length
  // and holds empty owners afterwards.
  void registerSolutions(std::vector<std::unique_ptr<ReductionSolution>> &&solutions);

private:
  // Declared first so that the index is destroyed before the solutions it
  // points to.
  std::vector<std::unique_ptr<ReductionSolution>> mSolutionStorage;
  Query mSolutionQuery;
};

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_SOLUTION_REGISTRY_HPP
