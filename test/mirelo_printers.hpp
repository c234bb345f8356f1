// How googletest prints the library's enumerations: by name, so that a
// failed comparison reads "MIRELO_STATUS_INVALID_VALUE (7)" or
// "MIRELO_OP_RELU" rather than a bare number.
//
// googletest finds a PrintTo overload through argument-dependent lookup;
// the enumerations live in the global namespace, so the overloads do too.
// A translation unit that instantiated googletest's printer for one of
// these enumerations without seeing the overload would print numbers, and
// the linker would keep either instantiation, so the build hands this
// header to every test source ahead of its own text (see
// cmake/MireloTargets.cmake) rather than trusting each source to include
// it.
#ifndef MIRELO_TEST_MIRELO_PRINTERS_HPP
#define MIRELO_TEST_MIRELO_PRINTERS_HPP

#include <cstdint>
#include <ostream>

#include "mirelo_types.h"

namespace mirelo_test {

/// The enumerator name of \p status, or null for a value without one.
inline const char* statusName(mireloStatus_t status) {
  switch (status) {
  case MIRELO_STATUS_SUCCESS: return "MIRELO_STATUS_SUCCESS";
  case MIRELO_STATUS_NOT_INITIALIZED: return "MIRELO_STATUS_NOT_INITIALIZED";
  case MIRELO_STATUS_ALLOC_FAILED: return "MIRELO_STATUS_ALLOC_FAILED";
  case MIRELO_STATUS_INVALID_VALUE: return "MIRELO_STATUS_INVALID_VALUE";
  case MIRELO_STATUS_ARCH_MISMATCH: return "MIRELO_STATUS_ARCH_MISMATCH";
  case MIRELO_STATUS_EXECUTION_FAILED: return "MIRELO_STATUS_EXECUTION_FAILED";
  case MIRELO_STATUS_INTERNAL_ERROR: return "MIRELO_STATUS_INTERNAL_ERROR";
  case MIRELO_STATUS_NOT_SUPPORTED: return "MIRELO_STATUS_NOT_SUPPORTED";
  case MIRELO_STATUS_ZORB_ERROR: return "MIRELO_STATUS_ZORB_ERROR";
  case MIRELO_STATUS_NUV_ERROR: return "MIRELO_STATUS_NUV_ERROR";
  case MIRELO_STATUS_INSUFFICIENT_WORKSPACE: return "MIRELO_STATUS_INSUFFICIENT_WORKSPACE";
  case MIRELO_STATUS_INSUFFICIENT_DRIVER: return "MIRELO_STATUS_INSUFFICIENT_DRIVER";
  case MIRELO_STATUS_IO_ERROR: return "MIRELO_STATUS_IO_ERROR";
  }
  return nullptr;
}

/// The enumerator name of \p op, or null for a value without one.
inline const char* operatorName(mireloOperator_t op) {
  switch (op) {
  case MIRELO_OP_IDENTITY: return "MIRELO_OP_IDENTITY";
  case MIRELO_OP_SQRT: return "MIRELO_OP_SQRT";
  case MIRELO_OP_ADD: return "MIRELO_OP_ADD";
  case MIRELO_OP_MUL: return "MIRELO_OP_MUL";
  case MIRELO_OP_MAX: return "MIRELO_OP_MAX";
  case MIRELO_OP_MIN: return "MIRELO_OP_MIN";
  case MIRELO_OP_RELU: return "MIRELO_OP_RELU";
  case MIRELO_OP_CONJ: return "MIRELO_OP_CONJ";
  case MIRELO_OP_RCP: return "MIRELO_OP_RCP";
  case MIRELO_OP_SIGMOID: return "MIRELO_OP_SIGMOID";
  case MIRELO_OP_TANH: return "MIRELO_OP_TANH";
  case MIRELO_OP_EXP: return "MIRELO_OP_EXP";
  case MIRELO_OP_LOG: return "MIRELO_OP_LOG";
  case MIRELO_OP_ABS: return "MIRELO_OP_ABS";
  case MIRELO_OP_NEG: return "MIRELO_OP_NEG";
  case MIRELO_OP_SIN: return "MIRELO_OP_SIN";
  case MIRELO_OP_COS: return "MIRELO_OP_COS";
  case MIRELO_OP_TAN: return "MIRELO_OP_TAN";
  case MIRELO_OP_SINH: return "MIRELO_OP_SINH";
  case MIRELO_OP_COSH: return "MIRELO_OP_COSH";
  case MIRELO_OP_ASIN: return "MIRELO_OP_ASIN";
  case MIRELO_OP_ACOS: return "MIRELO_OP_ACOS";
  case MIRELO_OP_ATAN: return "MIRELO_OP_ATAN";
  case MIRELO_OP_ASINH: return "MIRELO_OP_ASINH";
  case MIRELO_OP_ACOSH: return "MIRELO_OP_ACOSH";
  case MIRELO_OP_ATANH: return "MIRELO_OP_ATANH";
  case MIRELO_OP_CEIL: return "MIRELO_OP_CEIL";
  case MIRELO_OP_FLOOR: return "MIRELO_OP_FLOOR";
  case MIRELO_OP_UNKNOWN: return "MIRELO_OP_UNKNOWN";
  }
  return nullptr;
}

/// The enumerator name of \p type, or null for a value without one.
inline const char* dataTypeName(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_32F: return "MIRELO_R_32F";
  case MIRELO_R_64F: return "MIRELO_R_64F";
  case MIRELO_R_16F: return "MIRELO_R_16F";
  case MIRELO_R_8I: return "MIRELO_R_8I";
  case MIRELO_C_32F: return "MIRELO_C_32F";
  case MIRELO_C_64F: return "MIRELO_C_64F";
  case MIRELO_C_16F: return "MIRELO_C_16F";
  case MIRELO_C_8I: return "MIRELO_C_8I";
  case MIRELO_R_8U: return "MIRELO_R_8U";
  case MIRELO_C_8U: return "MIRELO_C_8U";
  case MIRELO_R_32I: return "MIRELO_R_32I";
  case MIRELO_C_32I: return "MIRELO_C_32I";
  case MIRELO_R_32U: return "MIRELO_R_32U";
  case MIRELO_C_32U: return "MIRELO_C_32U";
  case MIRELO_R_16BF: return "MIRELO_R_16BF";
  case MIRELO_C_16BF: return "MIRELO_C_16BF";
  case MIRELO_R_4I: return "MIRELO_R_4I";
  case MIRELO_C_4I: return "MIRELO_C_4I";
  case MIRELO_R_4U: return "MIRELO_R_4U";
  case MIRELO_C_4U: return "MIRELO_C_4U";
  case MIRELO_R_16I: return "MIRELO_R_16I";
  case MIRELO_C_16I: return "MIRELO_C_16I";
  case MIRELO_R_16U: return "MIRELO_R_16U";
  case MIRELO_C_16U: return "MIRELO_C_16U";
  case MIRELO_R_64I: return "MIRELO_R_64I";
  case MIRELO_C_64I: return "MIRELO_C_64I";
  case MIRELO_R_64U: return "MIRELO_R_64U";
  case MIRELO_C_64U: return "MIRELO_C_64U";
  }
  return nullptr;
}

/// The enumerator name of \p descriptor, or null for a value without one.
inline const char* computeDescriptorName(mireloComputeDescriptor_t descriptor) {
  switch (descriptor) {
  case MIRELO_COMPUTE_DESC_NONE: return "MIRELO_COMPUTE_DESC_NONE";
  case MIRELO_COMPUTE_DESC_16F: return "MIRELO_COMPUTE_DESC_16F";
  case MIRELO_COMPUTE_DESC_32F: return "MIRELO_COMPUTE_DESC_32F";
  case MIRELO_COMPUTE_DESC_64F: return "MIRELO_COMPUTE_DESC_64F";
  case MIRELO_COMPUTE_DESC_8U: return "MIRELO_COMPUTE_DESC_8U";
  case MIRELO_COMPUTE_DESC_32U: return "MIRELO_COMPUTE_DESC_32U";
  case MIRELO_COMPUTE_DESC_8I: return "MIRELO_COMPUTE_DESC_8I";
  case MIRELO_COMPUTE_DESC_32I: return "MIRELO_COMPUTE_DESC_32I";
  case MIRELO_COMPUTE_DESC_16BF: return "MIRELO_COMPUTE_DESC_16BF";
  case MIRELO_COMPUTE_DESC_C32F: return "MIRELO_COMPUTE_DESC_C32F";
  case MIRELO_COMPUTE_DESC_C64F: return "MIRELO_COMPUTE_DESC_C64F";
  }
  return nullptr;
}

/// The enumerator name of \p algo, or null for a value without one.
inline const char* algoName(mireloAlgo_t algo) {
  switch (algo) {
  case MIRELO_ALGO_DEFAULT: return "MIRELO_ALGO_DEFAULT";
  case MIRELO_ALGO_DEFAULT_PATIENT: return "MIRELO_ALGO_DEFAULT_PATIENT";
  case MIRELO_ALGO_ACTOR_CRITIC: return "MIRELO_ALGO_ACTOR_CRITIC";
  }
  return nullptr;
}

/// Prints \p name, or for a value without a name the enumeration and the
/// value, so that a cast-in value such as 64 is never mistaken for a name.
template <typename Enum>
void printEnumerator(const char* name, const char* enumeration, Enum value, std::ostream* os) {
  if (name != nullptr)
    *os << name;
  else
    *os << "unnamed " << enumeration << " value " << static_cast<int64_t>(value);
}

} // namespace mirelo_test

// Statuses carry their number as well: log lines and the library's status
// texts often give only the number.
inline void PrintTo(mireloStatus_t status, std::ostream* os) {
  const char* name = mirelo_test::statusName(status);
  if (name != nullptr)
    *os << name << " (" << static_cast<uint32_t>(status) << ")";
  else
    mirelo_test::printEnumerator(name, "mireloStatus_t", status, os);
}

inline void PrintTo(mireloOperator_t op, std::ostream* os) {
  mirelo_test::printEnumerator(mirelo_test::operatorName(op), "mireloOperator_t", op, os);
}

inline void PrintTo(mireloDataType_t type, std::ostream* os) {
  mirelo_test::printEnumerator(mirelo_test::dataTypeName(type), "mireloDataType_t", type, os);
}

inline void PrintTo(mireloComputeDescriptor_t descriptor, std::ostream* os) {
  mirelo_test::printEnumerator(mirelo_test::computeDescriptorName(descriptor),
                               "mireloComputeDescriptor_t", descriptor, os);
}

inline void PrintTo(mireloAlgo_t algo, std::ostream* os) {
  mirelo_test::printEnumerator(mirelo_test::algoName(algo), "mireloAlgo_t", algo, os);
}

#endif // MIRELO_TEST_MIRELO_PRINTERS_HPP
