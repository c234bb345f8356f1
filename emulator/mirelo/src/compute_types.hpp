// Compute descriptors: which ones exist, which data types each computes,
// the type scalars are passed in and the type the engine accumulates in.
#ifndef MIRELO_EMULATOR_COMPUTE_TYPES_HPP
#define MIRELO_EMULATOR_COMPUTE_TYPES_HPP

#include <complex>
#include <cstddef>

#include "mirelo_types.h"

namespace mirelo::emulator {

enum class ComputeClass { Invalid, Integer, FloatingPoint };

inline ComputeClass classifyComputeDescriptor(mireloComputeDescriptor_t compute) {
  switch (compute) {
  case MIRELO_COMPUTE_DESC_16F:
  case MIRELO_COMPUTE_DESC_32F:
  case MIRELO_COMPUTE_DESC_64F:
  case MIRELO_COMPUTE_DESC_16BF:
  case MIRELO_COMPUTE_DESC_C32F:
  case MIRELO_COMPUTE_DESC_C64F:
    return ComputeClass::FloatingPoint;
  case MIRELO_COMPUTE_DESC_8U:
  case MIRELO_COMPUTE_DESC_32U:
  case MIRELO_COMPUTE_DESC_8I:
  case MIRELO_COMPUTE_DESC_32I:
    return ComputeClass::Integer;
  default:
    return ComputeClass::Invalid;
  }
}

inline bool isComplexCompute(mireloComputeDescriptor_t compute) {
  return compute == MIRELO_COMPUTE_DESC_C32F || compute == MIRELO_COMPUTE_DESC_C64F;
}

// The data types each floating-point compute descriptor runs on. Half and
// brain-float tensors may also be computed in single precision.
inline bool isSupportedPair(mireloDataType_t type, mireloComputeDescriptor_t compute) {
  switch (type) {
  case MIRELO_R_16F:
    return compute == MIRELO_COMPUTE_DESC_16F || compute == MIRELO_COMPUTE_DESC_32F;
  case MIRELO_R_16BF:
    return compute == MIRELO_COMPUTE_DESC_16BF || compute == MIRELO_COMPUTE_DESC_32F;
  case MIRELO_R_32F:
    return compute == MIRELO_COMPUTE_DESC_32F;
  case MIRELO_R_64F:
    return compute == MIRELO_COMPUTE_DESC_64F;
  case MIRELO_C_32F:
    return compute == MIRELO_COMPUTE_DESC_C32F;
  case MIRELO_C_64F:
    return compute == MIRELO_COMPUTE_DESC_C64F;
  default:
    return false;
  }
}

// Alpha, beta and gamma are host values of this type.
inline mireloDataType_t scalarTypeOf(mireloComputeDescriptor_t compute) {
  switch (compute) {
  case MIRELO_COMPUTE_DESC_16F:
    return MIRELO_R_16F;
  case MIRELO_COMPUTE_DESC_16BF:
    return MIRELO_R_16BF;
  case MIRELO_COMPUTE_DESC_64F:
    return MIRELO_R_64F;
  case MIRELO_COMPUTE_DESC_C32F:
    return MIRELO_C_32F;
  case MIRELO_COMPUTE_DESC_C64F:
    return MIRELO_C_64F;
  default:
    return MIRELO_R_32F;
  }
}

// The accumulation types. The 16-bit compute types accumulate in single
// precision, as mixed-precision units do; their results are rounded to the
// 16-bit type only when stored.
enum class AccKind { Float, Double, ComplexFloat, ComplexDouble };

inline AccKind accKindOf(mireloComputeDescriptor_t compute) {
  switch (compute) {
  case MIRELO_COMPUTE_DESC_64F:
    return AccKind::Double;
  case MIRELO_COMPUTE_DESC_C32F:
    return AccKind::ComplexFloat;
  case MIRELO_COMPUTE_DESC_C64F:
    return AccKind::ComplexDouble;
  default:
    return AccKind::Float;
  }
}

// The data type an intermediate kept in the accumulation type is stored as.
inline mireloDataType_t accStorageType(AccKind kind) {
  switch (kind) {
  case AccKind::Double:
    return MIRELO_R_64F;
  case AccKind::ComplexFloat:
    return MIRELO_C_32F;
  case AccKind::ComplexDouble:
    return MIRELO_C_64F;
  default:
    return MIRELO_R_32F;
  }
}

inline size_t elementSize(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_16F:
  case MIRELO_R_16BF:
    return 2;
  case MIRELO_R_32F:
    return 4;
  case MIRELO_R_64F:
  case MIRELO_C_32F:
    return 8;
  case MIRELO_C_64F:
    return 16;
  default:
    return 0;
  }
}

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_COMPUTE_TYPES_HPP
