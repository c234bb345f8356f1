// The reference reduction solutions of half-precision tensors of rank 5.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 5, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 5, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 5, 3)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 5, 4)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 5, 5)

} // namespace mirelo
