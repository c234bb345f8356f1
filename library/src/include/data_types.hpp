// Internal data-type utilities of the Mirelo library and the tensor
// descriptor record behind the public mireloTensorDescriptor_t handle.
#ifndef MIRELO_LIBRARY_DATA_TYPES_HPP
#define MIRELO_LIBRARY_DATA_TYPES_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirelo_types.h"

// The record a mireloTensorDescriptor_t points to. It has no user-declared
// special members: copies are deep, member by member.
struct mireloTensorDescriptor {
  mireloDataType_t mType;
  std::vector<size_t> mLengths;
  std::vector<size_t> mStrides; // Empty: no strides given, derive packed ones.
  uint32_t mAlignmentRequirement;
};

namespace mirelo {

// Stands for an absent tensor; no enumerator of mireloDataType_t has it.
const mireloDataType_t NONE_TYPE = static_cast<mireloDataType_t>(31);

} // namespace mirelo

// The operation-descriptor record lives beside the tensor-descriptor record.
#include "operation_descriptor.hpp"

#endif // MIRELO_LIBRARY_DATA_TYPES_HPP
