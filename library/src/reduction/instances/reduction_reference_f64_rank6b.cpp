// The reference reduction solutions of double-precision tensors
// of rank 6 with four to six modes reduced.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 6, 4)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 6, 5)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 6, 6)

} // namespace mirelo
