// The reference reduction solutions of single-precision tensors of rank 5.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 5, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 5, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 5, 3)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 5, 4)
MIRELO_REDUCTION_REFERENCE_SHAPE(float, float, float, 5, 5)

} // namespace mirelo
