// The names googletest prints for the library's enumerations in failure
// messages (test/mirelo_printers.hpp, which the build hands to every test
// source). The first test reads what a failed comparison reports, since
// that is where a bare number would hurt.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "mirelo_types.h"

namespace {

using testing::PrintToString;

// An enumerator beside its own spelling. The spelling is taken from the
// enumerator's text, so a row cannot name a neighbour by a slip of the pen.
template <typename Enum>
struct Spelled {
  Enum value;
  const char* spelling;
};
#define SPELLED(enumerator) {enumerator, #enumerator}

template <typename Enum>
std::string printedForm(const Spelled<Enum>& row) {
  return row.spelling;
}

std::string printedForm(const Spelled<mireloStatus_t>& row) {
  return std::string(row.spelling) + " (" + std::to_string(static_cast<uint32_t>(row.value)) +
         ")";
}

// Every header value lies in this range, the compute descriptors' bit
// values and the negative algorithms included.
constexpr int64_t kLowestScanned = -64;
constexpr int64_t kHighestScanned = 8192;

// Each row prints as its own spelling, and the printer names no value in
// the scanned range that the table lacks, so an enumerator added to the
// printer without a row here is reported too.
template <typename Enum, size_t N>
void expectEachPrintsItsSpelling(const Spelled<Enum> (&rows)[N]) {
  for (const Spelled<Enum>& row : rows) {
    const std::string printed = PrintToString(row.value);
    const std::string expected = printedForm(row);
    EXPECT_EQ(printed, expected) << "enumerator " << row.spelling;
  }
  for (int64_t number = kLowestScanned; number <= kHighestScanned; ++number) {
    const Enum value = static_cast<Enum>(number);
    const bool listed = std::any_of(std::begin(rows), std::end(rows),
                                    [&](const Spelled<Enum>& row) { return row.value == value; });
    if (listed)
      continue;
    const std::string printed = PrintToString(value);
    EXPECT_TRUE(printed.starts_with("unnamed "))
        << "value " << number << " prints as \"" << printed << "\" but has no row";
  }
}

// As in the programs, the compared values are held in variables: googletest
// prints a value only where it differs from the expression's text.
TEST(EnumPrinters, FailedComparisonNamesStatusesAndOperators) {
  const mireloStatus_t status = MIRELO_STATUS_INVALID_VALUE;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(status, MIRELO_STATUS_NOT_SUPPORTED),
                          "Which is: MIRELO_STATUS_INVALID_VALUE (7)");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(status, MIRELO_STATUS_NOT_SUPPORTED),
                          "Which is: MIRELO_STATUS_NOT_SUPPORTED (15)");
  const mireloOperator_t op = MIRELO_OP_RELU;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(op, MIRELO_OP_ADD), "Which is: MIRELO_OP_RELU");
  const mireloDataType_t type = MIRELO_C_16BF;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(type, MIRELO_R_16BF), "Which is: MIRELO_C_16BF");
  const mireloComputeDescriptor_t compute = MIRELO_COMPUTE_DESC_64F;
  EXPECT_NONFATAL_FAILURE(EXPECT_NE(compute, MIRELO_COMPUTE_DESC_64F),
                          "actual: MIRELO_COMPUTE_DESC_64F vs MIRELO_COMPUTE_DESC_64F");
}

// A status carries its number beside the name; the other enumerations
// print the name alone. The tables that follow pin every enumerator's
// name.
TEST(EnumPrinters, NamedValuesPrintTheirEnumeratorName) {
  EXPECT_EQ(PrintToString(MIRELO_STATUS_SUCCESS), "MIRELO_STATUS_SUCCESS (0)");
  EXPECT_EQ(PrintToString(MIRELO_STATUS_INVALID_VALUE), "MIRELO_STATUS_INVALID_VALUE (7)");
  EXPECT_EQ(PrintToString(MIRELO_STATUS_IO_ERROR), "MIRELO_STATUS_IO_ERROR (21)");
  EXPECT_EQ(PrintToString(MIRELO_OP_IDENTITY), "MIRELO_OP_IDENTITY");
  EXPECT_EQ(PrintToString(MIRELO_OP_RELU), "MIRELO_OP_RELU");
  EXPECT_EQ(PrintToString(MIRELO_OP_UNKNOWN), "MIRELO_OP_UNKNOWN");
  EXPECT_EQ(PrintToString(MIRELO_R_32F), "MIRELO_R_32F");
  EXPECT_EQ(PrintToString(MIRELO_C_64U), "MIRELO_C_64U");
  EXPECT_EQ(PrintToString(MIRELO_COMPUTE_DESC_NONE), "MIRELO_COMPUTE_DESC_NONE");
  EXPECT_EQ(PrintToString(MIRELO_COMPUTE_DESC_C64F), "MIRELO_COMPUTE_DESC_C64F");
  EXPECT_EQ(PrintToString(MIRELO_ALGO_DEFAULT_PATIENT), "MIRELO_ALGO_DEFAULT_PATIENT");
}

TEST(EnumPrinters, EveryStatusPrintsItsOwnName) {
  const Spelled<mireloStatus_t> statuses[] = {
      SPELLED(MIRELO_STATUS_SUCCESS),
      SPELLED(MIRELO_STATUS_NOT_INITIALIZED),
      SPELLED(MIRELO_STATUS_ALLOC_FAILED),
      SPELLED(MIRELO_STATUS_INVALID_VALUE),
      SPELLED(MIRELO_STATUS_ARCH_MISMATCH),
      SPELLED(MIRELO_STATUS_EXECUTION_FAILED),
      SPELLED(MIRELO_STATUS_INTERNAL_ERROR),
      SPELLED(MIRELO_STATUS_NOT_SUPPORTED),
      SPELLED(MIRELO_STATUS_ZORB_ERROR),
      SPELLED(MIRELO_STATUS_NUV_ERROR),
      SPELLED(MIRELO_STATUS_INSUFFICIENT_WORKSPACE),
      SPELLED(MIRELO_STATUS_INSUFFICIENT_DRIVER),
      SPELLED(MIRELO_STATUS_IO_ERROR),
  };
  expectEachPrintsItsSpelling(statuses);
}

TEST(EnumPrinters, EveryOperatorPrintsItsOwnName) {
  const Spelled<mireloOperator_t> operators[] = {
      SPELLED(MIRELO_OP_IDENTITY), SPELLED(MIRELO_OP_SQRT),    SPELLED(MIRELO_OP_ADD),
      SPELLED(MIRELO_OP_MUL),      SPELLED(MIRELO_OP_MAX),     SPELLED(MIRELO_OP_MIN),
      SPELLED(MIRELO_OP_RELU),     SPELLED(MIRELO_OP_CONJ),    SPELLED(MIRELO_OP_RCP),
      SPELLED(MIRELO_OP_SIGMOID),  SPELLED(MIRELO_OP_TANH),    SPELLED(MIRELO_OP_EXP),
      SPELLED(MIRELO_OP_LOG),      SPELLED(MIRELO_OP_ABS),     SPELLED(MIRELO_OP_NEG),
      SPELLED(MIRELO_OP_SIN),      SPELLED(MIRELO_OP_COS),     SPELLED(MIRELO_OP_TAN),
      SPELLED(MIRELO_OP_SINH),     SPELLED(MIRELO_OP_COSH),    SPELLED(MIRELO_OP_ASIN),
      SPELLED(MIRELO_OP_ACOS),     SPELLED(MIRELO_OP_ATAN),    SPELLED(MIRELO_OP_ASINH),
      SPELLED(MIRELO_OP_ACOSH),    SPELLED(MIRELO_OP_ATANH),   SPELLED(MIRELO_OP_CEIL),
      SPELLED(MIRELO_OP_FLOOR),    SPELLED(MIRELO_OP_UNKNOWN),
  };
  expectEachPrintsItsSpelling(operators);
}

TEST(EnumPrinters, EveryDataTypePrintsItsOwnName) {
  const Spelled<mireloDataType_t> types[] = {
      SPELLED(MIRELO_R_32F),  SPELLED(MIRELO_R_64F),  SPELLED(MIRELO_R_16F),
      SPELLED(MIRELO_R_8I),   SPELLED(MIRELO_C_32F),  SPELLED(MIRELO_C_64F),
      SPELLED(MIRELO_C_16F),  SPELLED(MIRELO_C_8I),   SPELLED(MIRELO_R_8U),
      SPELLED(MIRELO_C_8U),   SPELLED(MIRELO_R_32I),  SPELLED(MIRELO_C_32I),
      SPELLED(MIRELO_R_32U),  SPELLED(MIRELO_C_32U),  SPELLED(MIRELO_R_16BF),
      SPELLED(MIRELO_C_16BF), SPELLED(MIRELO_R_4I),   SPELLED(MIRELO_C_4I),
      SPELLED(MIRELO_R_4U),   SPELLED(MIRELO_C_4U),   SPELLED(MIRELO_R_16I),
      SPELLED(MIRELO_C_16I),  SPELLED(MIRELO_R_16U),  SPELLED(MIRELO_C_16U),
      SPELLED(MIRELO_R_64I),  SPELLED(MIRELO_C_64I),  SPELLED(MIRELO_R_64U),
      SPELLED(MIRELO_C_64U),
  };
  expectEachPrintsItsSpelling(types);
}

TEST(EnumPrinters, EveryComputeDescriptorPrintsItsOwnName) {
  const Spelled<mireloComputeDescriptor_t> descriptors[] = {
      SPELLED(MIRELO_COMPUTE_DESC_NONE), SPELLED(MIRELO_COMPUTE_DESC_16F),
      SPELLED(MIRELO_COMPUTE_DESC_32F),  SPELLED(MIRELO_COMPUTE_DESC_64F),
      SPELLED(MIRELO_COMPUTE_DESC_8U),   SPELLED(MIRELO_COMPUTE_DESC_32U),
      SPELLED(MIRELO_COMPUTE_DESC_8I),   SPELLED(MIRELO_COMPUTE_DESC_32I),
      SPELLED(MIRELO_COMPUTE_DESC_16BF), SPELLED(MIRELO_COMPUTE_DESC_C32F),
      SPELLED(MIRELO_COMPUTE_DESC_C64F),
  };
  expectEachPrintsItsSpelling(descriptors);
}

TEST(EnumPrinters, EveryAlgorithmPrintsItsOwnName) {
  const Spelled<mireloAlgo_t> algorithms[] = {
      SPELLED(MIRELO_ALGO_DEFAULT),
      SPELLED(MIRELO_ALGO_DEFAULT_PATIENT),
      SPELLED(MIRELO_ALGO_ACTOR_CRITIC),
  };
  expectEachPrintsItsSpelling(algorithms);
}

// Values cast in from outside a list (the tests pass such values on
// purpose) print as numbers of their enumeration, with their sign and
// full width, and never as a neighbour's name.
TEST(EnumPrinters, UnnamedValuesPrintTheirEnumerationAndNumber) {
  EXPECT_EQ(PrintToString(static_cast<mireloStatus_t>(2)), "unnamed mireloStatus_t value 2");
  EXPECT_EQ(PrintToString(static_cast<mireloStatus_t>(0xFFFFFFFFu)),
            "unnamed mireloStatus_t value 4294967295");
  EXPECT_EQ(PrintToString(static_cast<mireloOperator_t>(4)), "unnamed mireloOperator_t value 4");
  EXPECT_EQ(PrintToString(static_cast<mireloDataType_t>(28)), "unnamed mireloDataType_t value 28");
  EXPECT_EQ(PrintToString(static_cast<mireloComputeDescriptor_t>(2)),
            "unnamed mireloComputeDescriptor_t value 2");
  EXPECT_EQ(PrintToString(static_cast<mireloAlgo_t>(-2)), "unnamed mireloAlgo_t value -2");
}

} // namespace
