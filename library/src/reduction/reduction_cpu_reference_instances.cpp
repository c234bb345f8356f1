/*
 * Builds the process-wide registry of reference reduction solutions. The constructor walks the
 * shared shape list once for each element-type triple. For every shape, registerShape adds four
 * solutions: add, multiply, minimum and maximum, in that order. The order of these loops fixes
 * each solution's registration number.
 */
#include "reduction_cpu_reference_instances.hpp"

#include "zorb/utility/data_type.hpp"

#include "reduction_reference_instantiation.hpp"

namespace mirelo {

// Passes NaN propagation on and index output off. These are the only flags the instance units
// explicitly instantiate, so any other combination would have no definition to link against.
template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim>
void ReductionCpuReferenceInstances::registerShape() {
  registerSolutions(
      enumerateReferenceSolutions<InDataType, AccDataType, OutDataType, Rank,
                                  NumReduceDim, MIRELO_OP_ADD, true, false>());
  registerSolutions(
      enumerateReferenceSolutions<InDataType, AccDataType, OutDataType, Rank,
                                  NumReduceDim, MIRELO_OP_MUL, true, false>());
  registerSolutions(
      enumerateReferenceSolutions<InDataType, AccDataType, OutDataType, Rank,
                                  NumReduceDim, MIRELO_OP_MIN, true, false>());
  registerSolutions(
      enumerateReferenceSolutions<InDataType, AccDataType, OutDataType, Rank,
                                  NumReduceDim, MIRELO_OP_MAX, true, false>());
}

// Registration k of element-type triple t, rank r, n reduced modes and
// operator o (add, mul, min, max = 0..3) is k = 84t + 2r(r-1) + 4(n-1) + o + 1.
ReductionCpuReferenceInstances::ReductionCpuReferenceInstances() {
// Half and bfloat16 accumulate in float, matching the single-precision compute type under which
// the public entry point files them.
#define REGISTER_HALF(Rank, NumReduceDim)                                      \
  registerShape<zorb::half_t, float, zorb::half_t, Rank, NumReduceDim>();
#define REGISTER_BFLOAT16(Rank, NumReduceDim)                                  \
  registerShape<zorb::bhalf_t, float, zorb::bhalf_t, Rank, NumReduceDim>();
#define REGISTER_FLOAT(Rank, NumReduceDim)                                     \
  registerShape<float, float, float, Rank, NumReduceDim>();
#define REGISTER_DOUBLE(Rank, NumReduceDim)                                    \
  registerShape<double, double, double, Rank, NumReduceDim>();

  // These four lines give the triple index t of the registration formula: half 0, bfloat16 1,
  // float 2, double 3.
  MIRELO_REDUCTION_REFERENCE_SHAPES(REGISTER_HALF)
  MIRELO_REDUCTION_REFERENCE_SHAPES(REGISTER_BFLOAT16)
  MIRELO_REDUCTION_REFERENCE_SHAPES(REGISTER_FLOAT)
  MIRELO_REDUCTION_REFERENCE_SHAPES(REGISTER_DOUBLE)

#undef REGISTER_HALF
#undef REGISTER_BFLOAT16
#undef REGISTER_FLOAT
#undef REGISTER_DOUBLE
}

} // namespace mirelo
