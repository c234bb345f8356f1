// Data-type tables, scalar values and their texts.
#include "data_types.hpp"

#include <bit>
#include <cstdio>

#include "data_types_impl.hpp"
#include "mirelo_logger.hpp"
#include "zorb/utility/type_convert.hpp"

namespace mirelo {

namespace {

// The formats that have a double value.
bool isReal(mireloComputeDescriptor_t id) {
  // readVal hands exactly these four descriptors to readVal<double>. The complex pair goes to its
  // own switch, and every integer descriptor falls to that switch's default and gives an untyped
  // zero scalar.
  return id == MIRELO_COMPUTE_DESC_16F || id == MIRELO_COMPUTE_DESC_32F ||
         id == MIRELO_COMPUTE_DESC_64F || id == MIRELO_COMPUTE_DESC_16BF;
}

// Only these two keep an imaginary part. The ScalarData constructor drops `imag` for any other
// type, and the nuvDoubleComplex conversion reads mComplex only for these two.
bool isComplex(mireloComputeDescriptor_t id) {
  return id == MIRELO_COMPUTE_DESC_C32F || id == MIRELO_COMPUTE_DESC_C64F;
}

// The bfloat16 pattern writeVal stores. Unlike the kernels' conversion
// (zorb::bf16_convert_rtn), a NaN is not made quiet: its upper 16 bits are
// kept and the lowest of them set when only the dropped bits carried the
// payload, so that the NaN cannot turn into an infinity. Infinities and NaNs
// skip the rounding add, which would carry into the sign bit.
uint16_t bfloat16BitsForStore(float value) {
  // Round to nearest even on the upper half. The add is 0x7FFF plus the lowest kept bit.
  // 0x3F808000 (bit 16 clear) becomes 0x3F80FFFF, which rounds down to 0x3F80. 0x3F818000 (bit 16
  // set) becomes 0x3F820000, which rounds up to 0x3F82.
  uint32_t u = std::bit_cast<uint32_t>(value);
  // An all-ones exponent marks an infinity or a NaN. These skip the add: the rounding add could
  // carry out of the exponent into the sign bit.
  if ((u & 0x7F800000u) != 0x7F800000u) {
    u += 0x7FFFu + ((u >> 16) & 1u);
  } else if ((u & 0xFFFFu) != 0) {
    // The NaN 0x7F800001 would truncate to the infinity 0x7F80; setting bit 16 gives 0x7F81, still
    // a NaN. An infinity has no low bits set and passes unchanged.
    u |= 0x10000u;
  }
  return static_cast<uint16_t>(u >> 16);
}

} // namespace

// The size in bytes of one element; a complex element counts both parts, so C_32F is 8 and C_64F
// is 16. An unlisted type gives 0.
uint32_t mireloDataTypeSize(mireloDataType_t id) {
  switch (id) {
  case MIRELO_R_8I:
  case MIRELO_R_8U:
    return 1;
  case MIRELO_R_16F:
  case MIRELO_R_16BF:
  case MIRELO_R_16I:
  case MIRELO_R_16U:
    return 2;
  case MIRELO_R_32F:
  case MIRELO_R_32I:
  case MIRELO_R_32U:
    return 4;
  case MIRELO_R_64F:
  case MIRELO_C_32F:
  case MIRELO_R_64I:
  case MIRELO_R_64U:
    return 8;
  case MIRELO_C_64F:
    return 16;
  default:
    // The 4-bit types and the complex types other than C_32F and C_64F have
    // no storage format in the library.
    return 0;
  }
}

// Each complex type maps to its complex descriptor here. operator== below pairs it with the real
// descriptor instead.
mireloComputeDescriptor_t convertToComputeType(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_32F: return MIRELO_COMPUTE_DESC_32F;
  case MIRELO_R_64F: return MIRELO_COMPUTE_DESC_64F;
  case MIRELO_R_16F: return MIRELO_COMPUTE_DESC_16F;
  case MIRELO_R_8I: return MIRELO_COMPUTE_DESC_8I;
  case MIRELO_C_32F: return MIRELO_COMPUTE_DESC_C32F;
  case MIRELO_C_64F: return MIRELO_COMPUTE_DESC_C64F;
  case MIRELO_R_8U: return MIRELO_COMPUTE_DESC_8U;
  case MIRELO_R_32I: return MIRELO_COMPUTE_DESC_32I;
  case MIRELO_R_32U: return MIRELO_COMPUTE_DESC_32U;
  case MIRELO_R_16BF: return MIRELO_COMPUTE_DESC_16BF;
  default: return MIRELO_COMPUTE_DESC_NONE;
  }
}

// Only the six floating descriptors map back. The integer descriptors that convertToComputeType
// produces give nullopt, so the round trip holds for six types only.
std::optional<mireloDataType_t>
convertToMireloDataType(mireloComputeDescriptor_t computeType) {
  switch (computeType) {
  case MIRELO_COMPUTE_DESC_16F: return MIRELO_R_16F;
  case MIRELO_COMPUTE_DESC_32F: return MIRELO_R_32F;
  case MIRELO_COMPUTE_DESC_64F: return MIRELO_R_64F;
  case MIRELO_COMPUTE_DESC_16BF: return MIRELO_R_16BF;
  case MIRELO_COMPUTE_DESC_C32F: return MIRELO_C_32F;
  case MIRELO_COMPUTE_DESC_C64F: return MIRELO_C_64F;
  default: return std::nullopt;
  }
}

// Pastes the enumerator's own spelling as its text. The semicolon at each use site ends the return
// statement.
#define MIRELO_ENUM_TEXT(NAME)                                                 \
  case NAME:                                                                   \
    return #NAME

// Integer descriptors, although convertToComputeType yields them, print as
// MIRELO_COMPUTE_DESC_NONE like any unlisted value.
std::string computeTypeToString(mireloComputeDescriptor_t computeType) {
  switch (computeType) {
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_16F);
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_32F);
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_64F);
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_16BF);
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_C32F);
    MIRELO_ENUM_TEXT(MIRELO_COMPUTE_DESC_C64F);
  default:
    return "MIRELO_COMPUTE_DESC_NONE";
  }
}

std::string nuvTypeToString(mireloDataType_t type) {
  switch (type) {
    MIRELO_ENUM_TEXT(MIRELO_R_32F);
    MIRELO_ENUM_TEXT(MIRELO_R_64F);
    MIRELO_ENUM_TEXT(MIRELO_R_16F);
    MIRELO_ENUM_TEXT(MIRELO_R_8I);
    MIRELO_ENUM_TEXT(MIRELO_C_32F);
    MIRELO_ENUM_TEXT(MIRELO_C_64F);
    MIRELO_ENUM_TEXT(MIRELO_R_8U);
    MIRELO_ENUM_TEXT(MIRELO_R_32I);
    MIRELO_ENUM_TEXT(MIRELO_R_32U);
    MIRELO_ENUM_TEXT(MIRELO_R_16BF);
  default:
    return "NUV_TYPE_NONE";
  }
}

std::string opTypeToString(mireloOperator_t op) {
  switch (op) {
    MIRELO_ENUM_TEXT(MIRELO_OP_IDENTITY);
    MIRELO_ENUM_TEXT(MIRELO_OP_SQRT);
    MIRELO_ENUM_TEXT(MIRELO_OP_ADD);
    MIRELO_ENUM_TEXT(MIRELO_OP_MUL);
    MIRELO_ENUM_TEXT(MIRELO_OP_MAX);
    MIRELO_ENUM_TEXT(MIRELO_OP_MIN);
    MIRELO_ENUM_TEXT(MIRELO_OP_RELU);
    MIRELO_ENUM_TEXT(MIRELO_OP_CONJ);
    MIRELO_ENUM_TEXT(MIRELO_OP_RCP);
    MIRELO_ENUM_TEXT(MIRELO_OP_SIGMOID);
    MIRELO_ENUM_TEXT(MIRELO_OP_TANH);
    MIRELO_ENUM_TEXT(MIRELO_OP_EXP);
    MIRELO_ENUM_TEXT(MIRELO_OP_LOG);
    MIRELO_ENUM_TEXT(MIRELO_OP_ABS);
    MIRELO_ENUM_TEXT(MIRELO_OP_NEG);
    MIRELO_ENUM_TEXT(MIRELO_OP_SIN);
    MIRELO_ENUM_TEXT(MIRELO_OP_COS);
    MIRELO_ENUM_TEXT(MIRELO_OP_TAN);
    MIRELO_ENUM_TEXT(MIRELO_OP_SINH);
    MIRELO_ENUM_TEXT(MIRELO_OP_COSH);
    MIRELO_ENUM_TEXT(MIRELO_OP_ASIN);
    MIRELO_ENUM_TEXT(MIRELO_OP_ACOS);
    MIRELO_ENUM_TEXT(MIRELO_OP_ATAN);
    MIRELO_ENUM_TEXT(MIRELO_OP_ASINH);
    MIRELO_ENUM_TEXT(MIRELO_OP_ACOSH);
    MIRELO_ENUM_TEXT(MIRELO_OP_ATANH);
    MIRELO_ENUM_TEXT(MIRELO_OP_CEIL);
    MIRELO_ENUM_TEXT(MIRELO_OP_FLOOR);
  default:
    return "MIRELO_OP_UNKNOWN";
  }
}

std::string algoTypeToString(mireloAlgo_t algo) {
  switch (algo) {
    MIRELO_ENUM_TEXT(MIRELO_ALGO_DEFAULT);
    MIRELO_ENUM_TEXT(MIRELO_ALGO_DEFAULT_PATIENT);
    MIRELO_ENUM_TEXT(MIRELO_ALGO_ACTOR_CRITIC);
  default:
    return "MIRELO_ALGO_UNKNOWN";
  }
}

std::string logLevelToString(mireloLogLevel_t level) {
  switch (level) {
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_OFF);
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_ERROR);
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_PERF_TRACE);
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_PERF_HINT);
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_HEURISTICS_TRACE);
    MIRELO_ENUM_TEXT(MIRELO_LOG_LEVEL_API_TRACE);
  default:
    return "MIRELO_LOG_LEVEL_UNKNOWN";
  }
}

std::string workSizePrefToString(mireloWorksizePreference_t pref) {
  switch (pref) {
    MIRELO_ENUM_TEXT(MIRELO_WORKSPACE_MIN);
    MIRELO_ENUM_TEXT(MIRELO_WORKSPACE_DEFAULT);
    MIRELO_ENUM_TEXT(MIRELO_WORKSPACE_MAX);
  default:
    return "MIRELO_WORKSPACE_UNKNOWN";
  }
}

#undef MIRELO_ENUM_TEXT

// These 24 operators and the four in isBinaryOperator cover the 28 named in opTypeToString once
// each. Any other value is in neither set.
bool isUnaryOperator(mireloOperator_t op) {
  switch (op) {
  case MIRELO_OP_IDENTITY:
  case MIRELO_OP_SQRT:
  case MIRELO_OP_RELU:
  case MIRELO_OP_CONJ:
  case MIRELO_OP_RCP:
  case MIRELO_OP_SIGMOID:
  case MIRELO_OP_TANH:
  case MIRELO_OP_EXP:
  case MIRELO_OP_LOG:
  case MIRELO_OP_ABS:
  case MIRELO_OP_NEG:
  case MIRELO_OP_SIN:
  case MIRELO_OP_COS:
  case MIRELO_OP_TAN:
  case MIRELO_OP_SINH:
  case MIRELO_OP_COSH:
  case MIRELO_OP_ASIN:
  case MIRELO_OP_ACOS:
  case MIRELO_OP_ATAN:
  case MIRELO_OP_ASINH:
  case MIRELO_OP_ACOSH:
  case MIRELO_OP_ATANH:
  case MIRELO_OP_CEIL:
  case MIRELO_OP_FLOOR:
    return true;
  default:
    return false;
  }
}

bool isBinaryOperator(mireloOperator_t op) {
  return op == MIRELO_OP_ADD || op == MIRELO_OP_MUL || op == MIRELO_OP_MAX ||
         op == MIRELO_OP_MIN;
}

// Untyped: it converts to a zero float and, not being complex, to the complex value {0, 0}.
ScalarData::ScalarData() : mType(MIRELO_COMPUTE_DESC_NONE), mComplex{0.0, 0.0} {}

// The real part is stored in mComplex.x. The imaginary part stays 0 unless the type is one of the
// two complex descriptors.
ScalarData::ScalarData(mireloComputeDescriptor_t type, double real,
                       double imag)
    : mType(type), mComplex{real, 0.0} {
  if (isComplex(type))
    mComplex.y = imag;
}

ScalarData::operator float() const { return static_cast<float>(mReal); }

// A real or untyped scalar becomes a complex value with a zero imaginary part.
ScalarData::operator nuvDoubleComplex() const {
  if (isComplex(mType))
    return mComplex;
  return nuvDoubleComplex{mReal, 0.0};
}

// A null address or an unlisted descriptor gives an untyped zero scalar rather than failing.
// Integer descriptors land in the default case.
template <>
ScalarData readVal<ScalarData>(const void *value,
                               mireloComputeDescriptor_t id) {
  if (value == nullptr)
    return ScalarData(MIRELO_COMPUTE_DESC_NONE, 0.0, 0.0);
  if (isReal(id))
    return ScalarData(id, readVal<double>(value, id), 0.0);

  const auto *bytes = static_cast<const unsigned char *>(value);
  switch (id) {
  // Both parts are widened to double. The imaginary part starts right after the real one: 4 bytes
  // in for C32F, 8 bytes for C64F.
  case MIRELO_COMPUTE_DESC_C32F:
    return ScalarData(id, loadUnaligned<float>(bytes),
                      loadUnaligned<float>(bytes + sizeof(float)));
  case MIRELO_COMPUTE_DESC_C64F:
    return ScalarData(id, loadUnaligned<double>(bytes),
                      loadUnaligned<double>(bytes + sizeof(double)));
  default:
    return ScalarData(MIRELO_COMPUTE_DESC_NONE, 0.0, 0.0);
  }
}

// Writes 2, 4, 8, 2, 8 or 16 bytes for the six descriptors, matching mireloDataTypeSize of the
// matching data types. A null address or any other descriptor writes nothing.
void writeVal(void *addr, mireloComputeDescriptor_t id, ScalarData value) {
  if (addr == nullptr)
    return;
  auto *bytes = static_cast<unsigned char *>(addr);
  switch (id) {
  case MIRELO_COMPUTE_DESC_16F:
    // One rounding straight from double: going through float could round
    // twice and land on the wrong neighbour.
    storeUnaligned(bytes, static_cast<zorb::half_t>(value.mReal));
    break;
  case MIRELO_COMPUTE_DESC_32F:
    storeUnaligned(bytes, static_cast<float>(value.mReal));
    break;
  case MIRELO_COMPUTE_DESC_64F:
    storeUnaligned(bytes, value.mReal);
    break;
  case MIRELO_COMPUTE_DESC_16BF:
    storeUnaligned(bytes,
                   bfloat16BitsForStore(static_cast<float>(value.mReal)));
    break;
  case MIRELO_COMPUTE_DESC_C32F:
    storeUnaligned(bytes, static_cast<float>(value.mComplex.x));
    storeUnaligned(bytes + sizeof(float), static_cast<float>(value.mComplex.y));
    break;
  case MIRELO_COMPUTE_DESC_C64F:
    storeUnaligned(bytes, value.mComplex.x);
    storeUnaligned(bytes + sizeof(double), value.mComplex.y);
    break;
  default:
    break;
  }
}

namespace detail {

// The buffer easily holds the prefix and any int. Nothing is logged when no logger instance
// exists.
void logUnhandledComputeDescriptor(mireloComputeDescriptor_t id) {
  char message[96];
  std::snprintf(message, sizeof(message), "Unhandled compute descriptor: %d",
                static_cast<int>(id));
  if (const auto &logger = Logger::instance())
    logger->logError("readVal", message);
}

void logNullScalar() {
  if (const auto &logger = Logger::instance())
    logger->logError("readVal", "Null scalar address");
}

} // namespace detail

// Nothing but the header instantiates readVal<double>; this copy lets code
// that includes only data_types.hpp link too.
template double readVal<double>(const void *, mireloComputeDescriptor_t);

} // namespace mirelo

// With this pairing, MIRELO_C_32F == MIRELO_COMPUTE_DESC_32F is true and MIRELO_C_32F ==
// MIRELO_COMPUTE_DESC_C32F is false. So a complex type never equals convertToComputeType of
// itself.
bool operator==(mireloDataType_t type, mireloComputeDescriptor_t computeType) {
  // A complex type equals the descriptor of its real component type.
  switch (type) {
  case MIRELO_R_32F:
  case MIRELO_C_32F:
    return computeType == MIRELO_COMPUTE_DESC_32F;
  case MIRELO_R_64F:
  case MIRELO_C_64F:
    return computeType == MIRELO_COMPUTE_DESC_64F;
  case MIRELO_R_16F: return computeType == MIRELO_COMPUTE_DESC_16F;
  case MIRELO_R_8I: return computeType == MIRELO_COMPUTE_DESC_8I;
  case MIRELO_R_8U: return computeType == MIRELO_COMPUTE_DESC_8U;
  case MIRELO_R_32I: return computeType == MIRELO_COMPUTE_DESC_32I;
  case MIRELO_R_32U: return computeType == MIRELO_COMPUTE_DESC_32U;
  case MIRELO_R_16BF: return computeType == MIRELO_COMPUTE_DESC_16BF;
  default: return false;
  }
}

// The other three operators all reduce to the one above, so the pairing rules live in one place.
bool operator==(mireloComputeDescriptor_t computeType, mireloDataType_t type) {
  return type == computeType;
}

bool operator!=(mireloDataType_t type, mireloComputeDescriptor_t computeType) {
  return !(type == computeType);
}

bool operator!=(mireloComputeDescriptor_t computeType, mireloDataType_t type) {
  return !(type == computeType);
}

// A complex scalar prints as "[x, y]" using std::to_string's six decimals, e.g. "[1.000000,
// -2.500000]". Every other type prints its real part alone.
std::string std::to_string(const mirelo::ScalarData &value) {
  if (value.mType == MIRELO_COMPUTE_DESC_C32F ||
      value.mType == MIRELO_COMPUTE_DESC_C64F)
  {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a
    // literal prepended to a temporary string.
    std::string text("[");
    text.append(std::to_string(value.mComplex.x));
    text.append(", ");
    text.append(std::to_string(value.mComplex.y));
    text.append("]");
    return text;
  }
  return std::to_string(value.mReal);
}
