// The 336 reference solutions are compiled in twenty translation units (an
// element-type triple and a few ranks each), so that no unit has to
// instantiate much of the kernel family. The registry sees only this
// declaration and calls the instantiations that those units define
// explicitly.
#ifndef MIRELO_REDUCTION_REDUCTION_REFERENCE_INSTANTIATION_HPP
#define MIRELO_REDUCTION_REDUCTION_REFERENCE_INSTANTIATION_HPP

#include <memory>
#include <vector>

#include "mirelo_types.h"
#include "zorb/utility/data_type.hpp"

#include "reduction_solution.hpp"

namespace mirelo {

template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim, mireloOperator_t opReduce,
          bool PropagateNan, bool OutputIndex>
std::vector<std::unique_ptr<ReductionSolution>> enumerateReferenceSolutions();

} // namespace mirelo

// Instantiates the solutions of the four reduce operators of one
// (types, Rank, NumReduceDim) shape, with NaN propagation on and index output
// off. Only the units that include the definition use it.
#define MIRELO_REDUCTION_REFERENCE_OPERATOR(In, Acc, Out, Rank, Dims, Op)      \
  template std::vector<std::unique_ptr<ReductionSolution>>                      \
  enumerateReferenceSolutions<In, Acc, Out, Rank, Dims, Op, true, false>();

#define MIRELO_REDUCTION_REFERENCE_SHAPE(In, Acc, Out, Rank, Dims)             \
  MIRELO_REDUCTION_REFERENCE_OPERATOR(In, Acc, Out, Rank, Dims, MIRELO_OP_ADD) \
  MIRELO_REDUCTION_REFERENCE_OPERATOR(In, Acc, Out, Rank, Dims, MIRELO_OP_MUL) \
  MIRELO_REDUCTION_REFERENCE_OPERATOR(In, Acc, Out, Rank, Dims, MIRELO_OP_MIN) \
  MIRELO_REDUCTION_REFERENCE_OPERATOR(In, Acc, Out, Rank, Dims, MIRELO_OP_MAX)

// Applies X(Rank, NumReduceDim) to the 21 shapes of the reference solutions
// in registration order: Rank 1 to 6, and within a rank one to all modes
// reduced.
#define MIRELO_REDUCTION_REFERENCE_SHAPES(X)                                   \
  X(1, 1)                                                                      \
  X(2, 1) X(2, 2)                                                              \
  X(3, 1) X(3, 2) X(3, 3)                                                      \
  X(4, 1) X(4, 2) X(4, 3) X(4, 4)                                              \
  X(5, 1) X(5, 2) X(5, 3) X(5, 4) X(5, 5)                                      \
  X(6, 1) X(6, 2) X(6, 3) X(6, 4) X(6, 5) X(6, 6)

#endif // MIRELO_REDUCTION_REDUCTION_REFERENCE_INSTANTIATION_HPP
