// The reference reduction solutions of single-precision tensors of rank 1 to 3.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 1, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 2, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 2, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 3, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 3, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 3, 3)

} // namespace mirelo
