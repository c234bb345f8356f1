// The record behind the public mireloOperationDescriptor_t handle and the
// enumeration of operation kinds. Included through data_types.hpp.
#ifndef MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP
#define MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP

#include <cstdint>
#include <vector>

#include "mirelo_types.h"

// One kind per create call of the interface. The values are part of every
// plan-cache key, so they never change.
typedef enum mireloOperationType_t : uint32_t {
  MIRELO_CONTRACTION = 0,          // mireloCreateContraction
  MIRELO_PERMUTATION = 1,          // mireloCreatePermutation
  MIRELO_ELEMENTWISE_BINARY = 2,   // mireloCreateElementwiseBinary
  MIRELO_ELEMENTWISE_TRINARY = 3,  // mireloCreateElementwiseTrinary
  MIRELO_REDUCTION = 4,            // mireloCreateReduction
  MIRELO_CONTRACTION_TRINARY = 5,  // mireloCreateContractionTrinary
} mireloOperationType_t;

// The library's record of one operation descriptor.
//
// A plain aggregate: value-initialisation gives every number 0, every
// pointer null and every list empty, and the members are filled by
// assignment. The record owns its lists but only borrows its tensor
// descriptors: mDescA to mDescE are never freed or read through on
// destruction, so several records may share one tensor descriptor and the
// descriptors may outlive or predecease the record.
//
// A slot the operation does not use holds a null descriptor and an empty
// mode list. Both matter: the plan-cache keys fold every mode list, present
// tensor or not.
struct mireloOperationDescriptor {
  uint32_t mTag;                    // MIRELO_OPERATION_DESCRIPTOR_TAG
  mireloDataType_t mScalarType;     // MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE
  float mFlops;                     // MIRELO_OPERATION_DESCRIPTOR_FLOPS
  float mMovedBytes;                // MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES
  std::vector<uint32_t> mPaddingLeft;       // One entry per output mode.
  std::vector<uint32_t> mPaddingRight;      // One entry per output mode.
  std::vector<unsigned char> mPaddingValue; // The bytes as the caller set them.
  mireloOperationType_t mOperationType;
  int32_t mContractionOpId;

  mireloTensorDescriptor_t mDescA;
  std::vector<int32_t> mModeA; // In the order of A's lengths.
  mireloOperator_t mOpA;       // Unary operator on A's elements.

  mireloTensorDescriptor_t mDescB;
  std::vector<int32_t> mModeB;
  mireloOperator_t mOpB;

  mireloTensorDescriptor_t mDescC;
  std::vector<int32_t> mModeC;
  mireloOperator_t mOpC;

  mireloTensorDescriptor_t mDescD;
  std::vector<int32_t> mModeD;
  mireloOperator_t mOpD;

  // The output of a contraction of three tensors; E has no operator.
  mireloTensorDescriptor_t mDescE;
  std::vector<int32_t> mModeE;

  // Joins the operands of an elementwise binary operation; a reduction keeps
  // its reduce operator here.
  mireloOperator_t mOpAC;
  // The second binary operator of an elementwise trinary operation.
  mireloOperator_t mOpABC;
  mireloComputeDescriptor_t mDescCompute;
};

#endif // MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP
