// The ordered hash codes of the kernel instances that may serve one
// elementwise problem.
#ifndef MIRELO_ELEMENTWISE_DEVICE_CANDIDATE_INSTANCES_HPP
#define MIRELO_ELEMENTWISE_DEVICE_CANDIDATE_INSTANCES_HPP

#include <vector>

#include "library/src/elementwise/elementwise_types.hpp"
#include "mirelo_types.h"

namespace zorb::tensor_operation::device::instance {

// Lists the instance hash codes a registry should look up for a problem, in
// the order in which their solutions should be tried.
//
// The first code is always that of an instance with exactly `hyperParams`;
// for host lookups (zero hyper-parameters, SCALE) it is the key of the
// matching reference solution. Then come the codes of the fixed device
// configurations for the problem's number of inputs, rank and input type.
// Only hyper-parameters vary between the codes: every record carries the
// call's own types, scale and rank. Nothing is de-duplicated, so the list
// holds 1, 3 or 4 codes.
std::vector<mirelo::Uid>
getHashCodeOfBestPerfInstances(const std::vector<mireloDataType_t> &typeIn,
                               const std::vector<mireloDataType_t> &typeOut,
                               mirelo::PermutationOpId_t scale, mirelo::index_t numDim,
                               const mirelo::InstanceHyperParams &hyperParams);

} // namespace zorb::tensor_operation::device::instance

#endif // MIRELO_ELEMENTWISE_DEVICE_CANDIDATE_INSTANCES_HPP
