// Internal data-type utilities of the Mirelo library and the tensor
// descriptor record behind the public mireloTensorDescriptor_t handle:
// element sizes, conversions between data types and compute descriptors,
// enumerator texts, operator classes and scalar values.
#ifndef MIRELO_LIBRARY_DATA_TYPES_HPP
#define MIRELO_LIBRARY_DATA_TYPES_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirelo_types.h"
#include "none_type.hpp"
#include "nuv_runtime_types.h"
#include "zorb/utility/data_type.hpp"

// The record a mireloTensorDescriptor_t points to. It has no user-declared
// special members: copies are deep, member by member.
struct mireloTensorDescriptor {
  mireloDataType_t mType;
  std::vector<size_t> mLengths;
  std::vector<size_t> mStrides; // Empty: no strides given, derive packed ones.
  uint32_t mAlignmentRequirement;
};

namespace mirelo {

namespace detail {
// Defined only for the element types the kernels use, so that any other
// type fails to compile instead of mapping to a wrong data type.
template <typename T> struct MireloDataTypeOf;
template <> struct MireloDataTypeOf<double> {
  static constexpr mireloDataType_t value = MIRELO_R_64F;
};
template <> struct MireloDataTypeOf<float> {
  static constexpr mireloDataType_t value = MIRELO_R_32F;
};
template <> struct MireloDataTypeOf<zorb::half_t> {
  static constexpr mireloDataType_t value = MIRELO_R_16F;
};
template <> struct MireloDataTypeOf<zorb::bhalf_t> {
  static constexpr mireloDataType_t value = MIRELO_R_16BF;
};
} // namespace detail

// The data type of a kernel element type.
template <typename T>
static constexpr mireloDataType_t MireloDataType_v =
    detail::MireloDataTypeOf<T>::value;

// Bytes of one element; 0 for types without a storage format here.
uint32_t mireloDataTypeSize(mireloDataType_t id);

// The compute descriptor of a data type; MIRELO_COMPUTE_DESC_NONE when it
// has none.
mireloComputeDescriptor_t convertToComputeType(mireloDataType_t type);

// The data type of a floating-point compute descriptor; empty for the
// integer descriptors, NONE and any value that is no single descriptor.
std::optional<mireloDataType_t>
convertToMireloDataType(mireloComputeDescriptor_t computeType);

// Enumerator names; a value without one gives the function's default text.
std::string computeTypeToString(mireloComputeDescriptor_t computeType);
std::string nuvTypeToString(mireloDataType_t type);
std::string opTypeToString(mireloOperator_t op);
std::string algoTypeToString(mireloAlgo_t algo);
std::string logLevelToString(mireloLogLevel_t level);
std::string workSizePrefToString(mireloWorksizePreference_t pref);

bool isUnaryOperator(mireloOperator_t op);
bool isBinaryOperator(mireloOperator_t op);

// A scalar in the format of a compute descriptor: a real double, or a
// double-precision complex value for the complex descriptors.
struct ScalarData {
  mireloComputeDescriptor_t mType;
  union {
    double mReal;
    nuvDoubleComplex mComplex;
  };

  // A real 0 of no format.
  ScalarData();
  // The imaginary part is kept only for the complex descriptors.
  ScalarData(mireloComputeDescriptor_t type, double real, double imag);

  // The real part, rounded to single precision.
  explicit operator float() const;
  // The value as a complex number; a real value has imaginary part 0.
  explicit operator nuvDoubleComplex() const;
};

// Reads the scalar at value, stored in the format of id at any alignment.
// The double form lives in data_types_impl.hpp: 16F, 32F, 64F and 16BF are
// widened exactly; any other id, or a null value, is logged and reads as 0.0.
// The ScalarData form reads the complex formats too and answers a NONE record
// for the rest.
template <typename T> T readVal(const void *value, mireloComputeDescriptor_t id);

template <>
ScalarData readVal<ScalarData>(const void *value, mireloComputeDescriptor_t id);

// Stores value at addr in the format of id (value's own mType is not
// consulted); an id without a format, or a null addr, writes nothing.
void writeVal(void *addr, mireloComputeDescriptor_t id, ScalarData value);

namespace detail {
// Report through the library's logger why readVal answers 0.0; kept out of
// line so that the header does not depend on the logger.
void logUnhandledComputeDescriptor(mireloComputeDescriptor_t id);
void logNullScalar();
} // namespace detail

} // namespace mirelo

// A data type equals the compute descriptor of its real component type.
bool operator==(mireloDataType_t type, mireloComputeDescriptor_t computeType);
bool operator==(mireloComputeDescriptor_t computeType, mireloDataType_t type);
bool operator!=(mireloDataType_t type, mireloComputeDescriptor_t computeType);
bool operator!=(mireloComputeDescriptor_t computeType, mireloDataType_t type);

namespace std {
// "[re, im]" for the complex descriptors, the real part otherwise; each
// number as std::to_string(double) prints it.
std::string to_string(const mirelo::ScalarData &value);
} // namespace std

// The operation-descriptor record lives beside the tensor-descriptor record.
#include "operation_descriptor.hpp"

#endif // MIRELO_LIBRARY_DATA_TYPES_HPP
