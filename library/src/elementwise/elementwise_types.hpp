// The small value types that travel with elementwise kernel instances:
// `Uid`, `PermutationOpId_t`, `ElementwiseExecutionSpaceType_t` and
// `InstanceHyperParams`.
//
// They are declared beside the instance parameter records, which hash them;
// this header is the name the elementwise reference code includes so that it
// does not depend on where those declarations live.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_TYPES_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_TYPES_HPP

#include "library/src/elementwise/device/instance_params.hpp"

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_TYPES_HPP
