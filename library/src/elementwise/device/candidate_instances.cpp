/*
 * Lists, in trial order, the instance hash codes an elementwise problem should be looked up under.
 * candidateSets picks the fixed tiles from the number of inputs, the rank and the first input
 * type, using the two width-stepping helpers. hashCodeOf turns the caller's hyper-parameters and
 * each fixed set into a Uid by building a DeviceElementwiseParams record with the call's own
 * types, scale and rank, and hashing it with mirelo::Hash.
 */
#include "library/src/elementwise/device/candidate_instances.hpp"

#include "hash.hpp"

namespace zorb::tensor_operation::device::instance {

namespace {

using mirelo::InstanceHyperParams;

// Three sets with the same tile, stepping the vector widths down 4, 2, 1.
std::vector<InstanceHyperParams> tileWithWidths421(mirelo::index_t blockSize,
                                                   mirelo::index_t m0PerBlock,
                                                   mirelo::index_t m1PerBlock,
                                                   mirelo::index_t perThread, size_t numInputs) {
  // Each set uses `perThread` for both per-thread sizes and the cluster order {0, 1}. It gives one
  // input width per input and a single output width. For numInputs 2 the widths come out as
  // {4,4}/{4}, then {2,2}/{2}, then {1,1}/{1}.
  std::vector<InstanceHyperParams> sets;
  for (int32_t width : {4, 2, 1})
    sets.push_back({blockSize, m0PerBlock, m1PerBlock, perThread, perThread, {0, 1},
                    std::vector<int32_t>(numInputs, width), {width}});
  return sets;
}

// Two sets of one input with the same tile, vector widths 2 then 1.
std::vector<InstanceHyperParams> tileWithWidths21(mirelo::index_t blockSize,
                                                  mirelo::index_t m0PerBlock,
                                                  mirelo::index_t m1PerBlock,
                                                  mirelo::index_t perThread) {
  // The input width vector has one entry, so this is only right for single-input problems;
  // candidateSets calls it only in that case.
  std::vector<InstanceHyperParams> sets;
  for (int32_t width : {2, 1})
    sets.push_back(
        {blockSize, m0PerBlock, m1PerBlock, perThread, perThread, {0, 1}, {width}, {width}});
  return sets;
}

bool isSixteenBit(mireloDataType_t type) {
  return type == MIRELO_R_16F || type == MIRELO_R_16BF;
}

bool isSingleOrDouble(mireloDataType_t type) {
  return type == MIRELO_R_32F || type == MIRELO_R_64F;
}

// The fixed device configurations tried after the chosen one. Bfloat16 is
// tuned like half and double like single; ranks 5 and 6 and every problem
// with two or three inputs share one tile whatever the types.
std::vector<InstanceHyperParams> candidateSets(const std::vector<mireloDataType_t> &typeIn,
                                               mirelo::index_t numDim) {
  // The counts that follow: one input gives 3 sets for rank 5 or 6, 2 sets for rank 2 to 4 with a
  // float, double, half or bfloat16 type, and none otherwise. Two or three inputs give 3 sets at
  // any rank. Any other input count gives none.
  switch (typeIn.size()) {
  case 1: {
    const mireloDataType_t type = typeIn.front();
    // Rank is tested before type, so ranks 5 and 6 get this tile for every input type, integer
    // types included.
    if (numDim == 5 || numDim == 6)
      return tileWithWidths421(256, 64, 64, 4, 1);
    if (numDim < 2 || numDim > 4)
      return {};
    if (isSingleOrDouble(type))
      return tileWithWidths21(256, 64, 64, 4);
    if (!isSixteenBit(type))
      return {};
    // Half and bfloat16 tiles by rank: rank 2 uses block 64 with 32x128, rank 3 uses block 256
    // with 128x128, and rank 4 (the only rank left) uses block 64 with 128x32.
    if (numDim == 2)
      return tileWithWidths21(64, 32, 128, 8);
    if (numDim == 3)
      return tileWithWidths21(256, 128, 128, 8);
    return tileWithWidths21(64, 128, 32, 8);
  }
  case 2:
  case 3:
    return tileWithWidths421(256, 64, 64, 4, typeIn.size());
  default:
    return {};
  }
}

mirelo::Uid hashCodeOf(const std::vector<mireloDataType_t> &typeIn,
                       const std::vector<mireloDataType_t> &typeOut,
                       mirelo::PermutationOpId_t scale, mirelo::index_t numDim,
                       const InstanceHyperParams &hyperParams) {
  return mirelo::Hash{}(DeviceElementwiseParams::Gen(typeIn, typeOut, scale, numDim, hyperParams));
}

} // namespace

std::vector<mirelo::Uid>
getHashCodeOfBestPerfInstances(const std::vector<mireloDataType_t> &typeIn,
                               const std::vector<mireloDataType_t> &typeOut,
                               mirelo::PermutationOpId_t scale, mirelo::index_t numDim,
                               const mirelo::InstanceHyperParams &hyperParams) {
  // The caller's own set comes first and is not compared with the candidates, so a set equal to a
  // fixed one yields the same code twice.
  std::vector<mirelo::Uid> codes{hashCodeOf(typeIn, typeOut, scale, numDim, hyperParams)};
  for (const InstanceHyperParams &set : candidateSets(typeIn, numDim))
    codes.push_back(hashCodeOf(typeIn, typeOut, scale, numDim, set));
  return codes;
}

} // namespace zorb::tensor_operation::device::instance
