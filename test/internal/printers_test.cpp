// The names googletest prints for the library's enumerations in failure
// messages (test/mirelo_printers.hpp, which the build hands to every test
// source). The first test reads what a failed comparison reports, since
// that is where a bare number would hurt.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "mirelo_types.h"

namespace {

using testing::PrintToString;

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
// print the name alone. The edges of each list are pinned: the first and
// the last enumerator.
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
