// The reference reduction solutions of double-precision tensors of rank 1 to 3.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 1, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 2, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 2, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 3, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 3, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(double, double, double, 3, 3)

} // namespace mirelo
