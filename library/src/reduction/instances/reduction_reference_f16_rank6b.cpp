// The reference reduction solutions of half-precision tensors
// of rank 6 with four to six modes reduced.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 6, 4)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 6, 5)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::half_t, float, zorb::half_t, 6, 6)

} // namespace mirelo
