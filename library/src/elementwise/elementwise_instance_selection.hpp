// Choice of kernel hyper-parameters for an elementwise operation on the
// device.
#ifndef MIRELO_ELEMENTWISE_INSTANCE_SELECTION_HPP
#define MIRELO_ELEMENTWISE_INSTANCE_SELECTION_HPP

#include <cstddef>
#include <vector>

#include "library/src/elementwise/device/instance_params.hpp"
#include "mirelo_types.h"

namespace mirelo {

// Returns the hyper-parameters for a problem with the input extents
// `lengths` (input order), the output-mode order `outputMode` (for each
// output dimension, the position of its mode among the input's), the input
// data types `typeIn` and the rank `numDim`. A permutation (one input) of
// rank 2, 3 or 4 is answered from the tuning table of that rank, every other
// problem from a fixed set; `typeOut` does not take part. Never fails but for
// allocation; a problem that no table holds gets the default set.
//
// Reads tables that are built during static initialisation: do not call it
// from a static initialiser.
InstanceHyperParams selectInstanceParams(const std::vector<size_t> &lengths,
                                         const std::vector<int> &outputMode,
                                         const std::vector<mireloDataType_t> &typeIn,
                                         const std::vector<mireloDataType_t> &typeOut,
                                         index_t numDim);

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_INSTANCE_SELECTION_HPP
