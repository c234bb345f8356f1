// The reference reduction solutions of bfloat16 tensors of rank 4.
#include "library/src/reduction/reduction_cpu_reference_impl.hpp"
#include "library/src/reduction/reduction_reference_instantiation.hpp"

namespace mirelo {

MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::bhalf_t, float, zorb::bhalf_t, 4, 1)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::bhalf_t, float, zorb::bhalf_t, 4, 2)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::bhalf_t, float, zorb::bhalf_t, 4, 3)
MIRELO_REDUCTION_REFERENCE_SHAPE(zorb::bhalf_t, float, zorb::bhalf_t, 4, 4)

} // namespace mirelo
