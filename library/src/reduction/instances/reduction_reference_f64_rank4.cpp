// The reference reduction solutions of double-precision tensors of rank 4.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 4, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 4, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 4, 3)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 4, 4)

} // namespace mirelo
