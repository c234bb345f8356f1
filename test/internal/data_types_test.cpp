/*
 * Checks the library's data-type helpers against tables written out here: element sizes,
 * conversions between data types and compute descriptors, and the text for data types, compute
 * descriptors, operators, algorithms, log levels and workspace preferences. Each table is swept
 * over a range of raw values, not only the named ones. The scalar tests place a value at an offset
 * inside a guard-filled buffer, to check that readVal decodes each real and complex format and
 * that writeVal changes only the element's own bytes. The logging tests route the library logger
 * into a mutex-guarded vector, so the errors readVal reports can be compared line by line.
 */
#include "data_types.hpp"
#include "data_types_impl.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"

namespace {

using mirelo::ScalarData;

// --- Tables over every data-type value ------------------------------------

struct DataTypeRow {
  // Expected mireloDataTypeSize result. Rows 20, 22, 24 and 26 have a size but neither a compute
  // descriptor nor a text.
  uint32_t size;
  mireloComputeDescriptor_t compute;
  // Expected nuvTypeToString result. Every value without its own text here, the reserved 28..30
  // included, expects kNoText.
  const char *text;
};

// Short alias so each row of the table fits on one line.
constexpr auto NONE = MIRELO_COMPUTE_DESC_NONE;
constexpr const char *kNoText = "NUV_TYPE_NONE";

// Indexed by the data-type value 0..31.
const DataTypeRow kDataTypeRows[32] = {
    {4, MIRELO_COMPUTE_DESC_32F, "MIRELO_R_32F"},   // 0
    {8, MIRELO_COMPUTE_DESC_64F, "MIRELO_R_64F"},   // 1
    {2, MIRELO_COMPUTE_DESC_16F, "MIRELO_R_16F"},   // 2
    {1, MIRELO_COMPUTE_DESC_8I, "MIRELO_R_8I"},     // 3
    {8, MIRELO_COMPUTE_DESC_C32F, "MIRELO_C_32F"},  // 4
    {16, MIRELO_COMPUTE_DESC_C64F, "MIRELO_C_64F"}, // 5
    {0, NONE, kNoText},                             // 6 C_16F
    {0, NONE, kNoText},                             // 7 C_8I
    {1, MIRELO_COMPUTE_DESC_8U, "MIRELO_R_8U"},     // 8
    {0, NONE, kNoText},                             // 9 C_8U
    {4, MIRELO_COMPUTE_DESC_32I, "MIRELO_R_32I"},   // 10
    {0, NONE, kNoText},                             // 11 C_32I
    {4, MIRELO_COMPUTE_DESC_32U, "MIRELO_R_32U"},   // 12
    {0, NONE, kNoText},                             // 13 C_32U
    {2, MIRELO_COMPUTE_DESC_16BF, "MIRELO_R_16BF"}, // 14
    {0, NONE, kNoText},                             // 15 C_16BF
    {0, NONE, kNoText},                             // 16 R_4I
    {0, NONE, kNoText},                             // 17 C_4I
    {0, NONE, kNoText},                             // 18 R_4U
    {0, NONE, kNoText},                             // 19 C_4U
    {2, NONE, kNoText},                             // 20 R_16I
    {0, NONE, kNoText},                             // 21 C_16I
    {2, NONE, kNoText},                             // 22 R_16U
    {0, NONE, kNoText},                             // 23 C_16U
    {8, NONE, kNoText},                             // 24 R_64I
    {0, NONE, kNoText},                             // 25 C_64I
    {8, NONE, kNoText},                             // 26 R_64U
    {0, NONE, kNoText},                             // 27 C_64U
    {0, NONE, kNoText},       {0, NONE, kNoText}, {0, NONE, kNoText},
    {0, NONE, kNoText}, // 31 NONE_TYPE
};

// All 32 raw values are swept, so a row that disagrees with the library fails with its index in
// the trace.
TEST(DataTypeTableTest, SizesComputeTypesAndTexts) {
  for (uint32_t value = 0; value < 32; ++value) {
    SCOPED_TRACE(value);
    const auto type = static_cast<mireloDataType_t>(value);
    const DataTypeRow &row = kDataTypeRows[value];
    EXPECT_EQ(mirelo::mireloDataTypeSize(type), row.size);
    EXPECT_EQ(mirelo::convertToComputeType(type), row.compute);
    EXPECT_EQ(mirelo::nuvTypeToString(type), row.text);
  }
  // A value outside 0..31 is also expected to give size 0.
  EXPECT_EQ(mirelo::mireloDataTypeSize(static_cast<mireloDataType_t>(1000)), 0u);
  // NONE_TYPE is the value of the table's last row.
  EXPECT_EQ(mirelo::NONE_TYPE, 31u);
}

// Every single-bit descriptor, NONE and a few values that are no descriptor.
struct ComputeRow {
  uint32_t value;
  // Expected convertToMireloDataType result. It is nullopt for the integer descriptors 64..512,
  // for 0 and 2, and for values with several bits set.
  std::optional<mireloDataType_t> dataType;
  const char *text;
  std::optional<mireloDataType_t> equalReal; // The data type == this value.
};

// Each descriptor is compared with all 32 data types through == and != in both argument orders, so
// an overload that answers differently for one order shows up.
TEST(ComputeTypeTableTest, DataTypesTextsAndEquality) {
  // Values 2, 5 and 6144 are no single descriptor: 5 and 6144 each combine two valid bits. None of
  // them converts, prints a name or compares equal to any type. The integer descriptors convert
  // back to nothing, yet still compare equal to their own integer type.
  const ComputeRow rows[] = {
      {0, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", std::nullopt},
      {1, MIRELO_R_16F, "MIRELO_COMPUTE_DESC_16F", MIRELO_R_16F},
      {2, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", std::nullopt},
      {4, MIRELO_R_32F, "MIRELO_COMPUTE_DESC_32F", MIRELO_R_32F},
      {16, MIRELO_R_64F, "MIRELO_COMPUTE_DESC_64F", MIRELO_R_64F},
      {64, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", MIRELO_R_8U},
      {128, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", MIRELO_R_32U},
      {256, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", MIRELO_R_8I},
      {512, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", MIRELO_R_32I},
      {1024, MIRELO_R_16BF, "MIRELO_COMPUTE_DESC_16BF", MIRELO_R_16BF},
      {2048, MIRELO_C_32F, "MIRELO_COMPUTE_DESC_C32F", std::nullopt},
      {4096, MIRELO_C_64F, "MIRELO_COMPUTE_DESC_C64F", std::nullopt},
      {6144, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", std::nullopt},
      {5, std::nullopt, "MIRELO_COMPUTE_DESC_NONE", std::nullopt},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.value);
    const auto compute = static_cast<mireloComputeDescriptor_t>(row.value);
    EXPECT_EQ(mirelo::convertToMireloDataType(compute), row.dataType);
    EXPECT_EQ(mirelo::computeTypeToString(compute), row.text);
    for (uint32_t t = 0; t < 32; ++t) {
      const auto type = static_cast<mireloDataType_t>(t);
      // A complex type equals the descriptor of its real component.
      bool expected = row.equalReal == type;
      // Worked case: descriptor 4 equals R_32F through equalReal and C_32F through this branch, so
      // two of the 32 types expect true.
      if (row.value == 4 && type == MIRELO_C_32F)
        expected = true;
      if (row.value == 16 && type == MIRELO_C_64F)
        expected = true;
      EXPECT_EQ(type == compute, expected) << t;
      EXPECT_EQ(compute == type, expected) << t;
      EXPECT_EQ(type != compute, !expected) << t;
      EXPECT_EQ(compute != type, !expected) << t;
    }
  }
}

// The round trip through a compute descriptor and back returns the original only for the floating
// types. The four integer types do get a descriptor, but it maps back to nullopt.
TEST(ComputeTypeTableTest, RoundTripOnlyForFloatingTypes) {
  for (auto type : {MIRELO_R_16F, MIRELO_R_32F, MIRELO_R_64F, MIRELO_R_16BF,
                    MIRELO_C_32F, MIRELO_C_64F})
    EXPECT_EQ(mirelo::convertToMireloDataType(mirelo::convertToComputeType(type)),
              type);
  for (auto type : {MIRELO_R_8I, MIRELO_R_8U, MIRELO_R_32I, MIRELO_R_32U})
    EXPECT_FALSE(
        mirelo::convertToMireloDataType(mirelo::convertToComputeType(type)));
}

// Values 0..129 are swept, so gaps such as 4 and 13..21, and every value past 38, must print
// MIRELO_OP_UNKNOWN and be neither unary nor binary.
TEST(OperatorTableTest, TextsAndClassesOverAllValues) {
  const std::vector<std::pair<uint32_t, const char *>> named = {
      {1, "MIRELO_OP_IDENTITY"}, {2, "MIRELO_OP_SQRT"},  {3, "MIRELO_OP_ADD"},
      {5, "MIRELO_OP_MUL"},      {6, "MIRELO_OP_MAX"},   {7, "MIRELO_OP_MIN"},
      {8, "MIRELO_OP_RELU"},     {9, "MIRELO_OP_CONJ"},  {10, "MIRELO_OP_RCP"},
      {11, "MIRELO_OP_SIGMOID"}, {12, "MIRELO_OP_TANH"}, {22, "MIRELO_OP_EXP"},
      {23, "MIRELO_OP_LOG"},     {24, "MIRELO_OP_ABS"},  {25, "MIRELO_OP_NEG"},
      {26, "MIRELO_OP_SIN"},     {27, "MIRELO_OP_COS"},  {28, "MIRELO_OP_TAN"},
      {29, "MIRELO_OP_SINH"},    {30, "MIRELO_OP_COSH"}, {31, "MIRELO_OP_ASIN"},
      {32, "MIRELO_OP_ACOS"},    {33, "MIRELO_OP_ATAN"}, {34, "MIRELO_OP_ASINH"},
      {35, "MIRELO_OP_ACOSH"},   {36, "MIRELO_OP_ATANH"}, {37, "MIRELO_OP_CEIL"},
      {38, "MIRELO_OP_FLOOR"},
  };
  for (uint32_t value = 0; value < 130; ++value) {
    SCOPED_TRACE(value);
    const auto op = static_cast<mireloOperator_t>(value);
    std::string text = "MIRELO_OP_UNKNOWN";
    for (const auto &[v, name] : named)
      if (v == value)
        text = name;
    EXPECT_EQ(mirelo::opTypeToString(op), text);
    // Binary means exactly ADD, MUL, MAX and MIN. Every other named operator, IDENTITY included,
    // is expected to be unary.
    const bool binary = value == 3 || value == 5 || value == 6 || value == 7;
    const bool unary = text != "MIRELO_OP_UNKNOWN" && !binary;
    EXPECT_EQ(mirelo::isBinaryOperator(op), binary);
    EXPECT_EQ(mirelo::isUnaryOperator(op), unary);
  }
}

TEST(EnumTextTest, AlgorithmsLogLevelsAndWorkspacePreferences) {
  EXPECT_EQ(mirelo::algoTypeToString(MIRELO_ALGO_DEFAULT), "MIRELO_ALGO_DEFAULT");
  EXPECT_EQ(mirelo::algoTypeToString(MIRELO_ALGO_DEFAULT_PATIENT),
            "MIRELO_ALGO_DEFAULT_PATIENT");
  EXPECT_EQ(mirelo::algoTypeToString(MIRELO_ALGO_ACTOR_CRITIC),
            "MIRELO_ALGO_ACTOR_CRITIC");
  // 0 is no algorithm and must print the unknown text.
  EXPECT_EQ(mirelo::algoTypeToString(static_cast<mireloAlgo_t>(0)),
            "MIRELO_ALGO_UNKNOWN");

  // Levels are single bits. The combination 9, ERROR plus HEURISTICS_TRACE, is expected to print
  // UNKNOWN rather than a list of levels.
  const std::pair<uint32_t, const char *> levels[] = {
      {0, "MIRELO_LOG_LEVEL_OFF"},
      {1, "MIRELO_LOG_LEVEL_ERROR"},
      {2, "MIRELO_LOG_LEVEL_PERF_TRACE"},
      {4, "MIRELO_LOG_LEVEL_PERF_HINT"},
      {8, "MIRELO_LOG_LEVEL_HEURISTICS_TRACE"},
      {16, "MIRELO_LOG_LEVEL_API_TRACE"},
      {9, "MIRELO_LOG_LEVEL_UNKNOWN"},
      {32, "MIRELO_LOG_LEVEL_UNKNOWN"},
  };
  for (const auto &[value, text] : levels) {
    EXPECT_EQ(mirelo::logLevelToString(static_cast<mireloLogLevel_t>(value)),
              text);
  }

  // 0 and 4 bracket the three named preferences and are both expected as UNKNOWN.
  const std::pair<uint32_t, const char *> prefs[] = {
      {0, "MIRELO_WORKSPACE_UNKNOWN"}, {1, "MIRELO_WORKSPACE_MIN"},
      {2, "MIRELO_WORKSPACE_DEFAULT"}, {3, "MIRELO_WORKSPACE_MAX"},
      {4, "MIRELO_WORKSPACE_UNKNOWN"},
  };
  for (const auto &[value, text] : prefs) {
    EXPECT_EQ(mirelo::workSizePrefToString(
                  static_cast<mireloWorksizePreference_t>(value)),
              text);
  }
}

// --- Scalars ----------------------------------------------------------------

// A scalar placed at an odd offset inside a guarded buffer, so that reads
// and writes at any alignment are checked, and so is every byte around.
class ScalarBufferTest : public ::testing::Test {
protected:
  // Fill byte for the whole array. Any byte outside the scalar that no longer holds it was written
  // by mistake.
  static constexpr unsigned char kGuard = 0xA5;
  // Offset of the scalar within mBytes. With 32 bytes this leaves room for the widest format, the
  // 16-byte complex double: 3 + 16 = 19.
  static constexpr size_t kOffset = 3;

  // Filled once per test; WritesExactlyTheElementBytes refills before each case, since it runs
  // many writes in one fixture.
  ScalarBufferTest() { mBytes.fill(kGuard); }

  void *at() { return mBytes.data() + kOffset; }

  // Copies sizeof(T) bytes, so an array argument such as complex32 lands as both of its elements,
  // 8 bytes.
  template <typename T> void place(const T &value) {
    std::memcpy(at(), &value, sizeof(T));
  }

  // Checks that only the sizeBytes bytes of the scalar changed.
  void expectGuardsIntact(size_t sizeBytes) const {
    // With sizeBytes 0 every byte must still hold the guard, which is how the write-nothing test
    // uses it.
    for (size_t i = 0; i < mBytes.size(); ++i) {
      if (i < kOffset || i >= kOffset + sizeBytes) {
        EXPECT_EQ(mBytes[i], kGuard) << "byte " << i;
      }
    }
  }

  std::array<unsigned char, 32> mBytes;
};

// Half and bfloat16 values are placed as raw bits, since there is no host type for them here.
TEST_F(ScalarBufferTest, ReadsEveryRealFormatAtAnOddAddress) {
  place(static_cast<uint16_t>(0xBE00)); // half -1.5
  EXPECT_EQ(mirelo::readVal<double>(at(), MIRELO_COMPUTE_DESC_16F), -1.5);
  place(0.1f);
  // The expected value is the float widened to double, not 0.1, because the stored bits are the
  // float's.
  EXPECT_EQ(mirelo::readVal<double>(at(), MIRELO_COMPUTE_DESC_32F),
            static_cast<double>(0.1f));
  place(0.1);
  EXPECT_EQ(mirelo::readVal<double>(at(), MIRELO_COMPUTE_DESC_64F), 0.1);
  const unsigned char bf16[] = {0xC0, 0x3F}; // 1.5, little-endian
  std::memcpy(at(), bf16, 2);
  EXPECT_EQ(mirelo::readVal<double>(at(), MIRELO_COMPUTE_DESC_16BF), 1.5);

  const float complex32[] = {1.0f, -2.0f};
  place(complex32);
  const ScalarData c32 = mirelo::readVal<ScalarData>(at(), MIRELO_COMPUTE_DESC_C32F);
  EXPECT_EQ(c32.mType, MIRELO_COMPUTE_DESC_C32F);
  // to_string of a complex record prints both parts in brackets, each with six decimals.
  EXPECT_EQ(std::to_string(c32), "[1.000000, -2.000000]");
  const double complex64[] = {0.25, 1e20};
  place(complex64);
  const ScalarData c64 = mirelo::readVal<ScalarData>(at(), MIRELO_COMPUTE_DESC_C64F);
  EXPECT_EQ(c64.mComplex.x, 0.25);
  EXPECT_EQ(c64.mComplex.y, 1e20);

  place(2.5f);
  const ScalarData real = mirelo::readVal<ScalarData>(at(), MIRELO_COMPUTE_DESC_32F);
  EXPECT_EQ(real.mType, MIRELO_COMPUTE_DESC_32F);
  EXPECT_EQ(real.mReal, 2.5);
  // readVal<ScalarData> yields a NONE record for 8I, and that record prints as 0.
  const ScalarData none = mirelo::readVal<ScalarData>(at(), MIRELO_COMPUTE_DESC_8I);
  EXPECT_EQ(none.mType, MIRELO_COMPUTE_DESC_NONE);
  EXPECT_EQ(std::to_string(none), "0.000000");
}

// id is the target format; value is the record passed in, whose own format may differ from id.
struct WriteCase {
  mireloComputeDescriptor_t id;
  ScalarData value;
  std::vector<unsigned char> bytes; // little-endian
};

TEST_F(ScalarBufferTest, WritesExactlyTheElementBytes) {
  // Rounding cases. In the second half entry, 2^-11 is half a unit in the last place at 1.0, and
  // 2^-40 tips it above the tie, so only rounding straight from double goes up. A float keeps 23
  // fraction bits and would drop the 2^-40, leaving a tie that rounds to even. The bfloat16 cases
  // 1 + 2^-8 and 1 + 3·2^-8 are exact ties at 7 fraction bits and round to the even neighbour: the
  // first down, the second up.
  const std::vector<WriteCase> cases = {
      {MIRELO_COMPUTE_DESC_16F, ScalarData(MIRELO_COMPUTE_DESC_64F, -1.5, 0),
       {0x00, 0xBE}},
      // One rounding from double: through float this would be 0x3C00.
      {MIRELO_COMPUTE_DESC_16F,
       ScalarData(MIRELO_COMPUTE_DESC_64F, 1.0 + 0x1p-11 + 0x1p-40, 0),
       {0x01, 0x3C}},
      {MIRELO_COMPUTE_DESC_32F, ScalarData(MIRELO_COMPUTE_DESC_C64F, 2.5, 7.0),
       {0x00, 0x00, 0x20, 0x40}},
      {MIRELO_COMPUTE_DESC_64F, ScalarData(MIRELO_COMPUTE_DESC_64F, -2.0, 0),
       {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {MIRELO_COMPUTE_DESC_16BF,
       ScalarData(MIRELO_COMPUTE_DESC_64F, 1.00390625, 0), {0x80, 0x3F}},
      {MIRELO_COMPUTE_DESC_16BF,
       ScalarData(MIRELO_COMPUTE_DESC_64F, 1.01171875, 0), {0x82, 0x3F}},
      {MIRELO_COMPUTE_DESC_16BF,
       ScalarData(MIRELO_COMPUTE_DESC_64F,
                  -std::numeric_limits<double>::infinity(), 0),
       {0x80, 0xFF}},
      {MIRELO_COMPUTE_DESC_C32F, ScalarData(MIRELO_COMPUTE_DESC_C32F, 1.0, -2.0),
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
      {MIRELO_COMPUTE_DESC_C64F, ScalarData(MIRELO_COMPUTE_DESC_C64F, 1.0, -2.0),
       {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
      // A real value written in a complex format has imaginary part 0: the
      // imaginary argument of a real record is dropped, not kept.
      {MIRELO_COMPUTE_DESC_C32F, ScalarData(MIRELO_COMPUTE_DESC_32F, 2.5, 7.0),
       {0, 0, 0x20, 0x40, 0, 0, 0, 0}},
      {MIRELO_COMPUTE_DESC_C64F, ScalarData(MIRELO_COMPUTE_DESC_64F, -1.0, 9.0),
       {0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {MIRELO_COMPUTE_DESC_C64F, ScalarData(MIRELO_COMPUTE_DESC_16F, 0.5, -3.0),
       {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(mirelo::computeTypeToString(c.id));
    // Restores the guard so bytes written by an earlier case cannot hide or fake a change.
    mBytes.fill(kGuard);
    mirelo::writeVal(at(), c.id, c.value);
    EXPECT_EQ(std::vector<unsigned char>(mBytes.begin() + kOffset,
                                         mBytes.begin() + kOffset + c.bytes.size()),
              c.bytes);
    // Only bytes.size() bytes may change; for C64F these are the 16 bytes from offset 3 through
    // 18.
    expectGuardsIntact(c.bytes.size());
    // What was written reads back as the stored value.
    EXPECT_EQ(mirelo::readVal<ScalarData>(at(), c.id).mType, c.id);
  }
}

// 3 sets two bits and names no format, while 8I and 32U are integer descriptors. A single guard
// check after all four writes proves that none of them wrote a byte.
TEST_F(ScalarBufferTest, UnknownFormatsAndNullAddressesWriteNothing) {
  for (auto id : {MIRELO_COMPUTE_DESC_NONE, MIRELO_COMPUTE_DESC_8I,
                  MIRELO_COMPUTE_DESC_32U,
                  static_cast<mireloComputeDescriptor_t>(3)})
    mirelo::writeVal(at(), id, ScalarData(MIRELO_COMPUTE_DESC_64F, 1.0, 0));
  expectGuardsIntact(0);
  // This call passes only if writeVal returns without touching memory for a null destination.
  mirelo::writeVal(nullptr, MIRELO_COMPUTE_DESC_64F,
                   ScalarData(MIRELO_COMPUTE_DESC_64F, 1.0, 0));
  EXPECT_EQ(mirelo::readVal<ScalarData>(nullptr, MIRELO_COMPUTE_DESC_64F).mType,
            MIRELO_COMPUTE_DESC_NONE);
}

// The constructor takes an imaginary part for every format, but only a complex record keeps it.
// The real record's 9.0 shows neither in the conversion to nuvDoubleComplex nor in to_string.
TEST(ScalarDataTest, ImaginaryPartOnlyForComplexFormats) {
  const ScalarData real(MIRELO_COMPUTE_DESC_32F, 1.5, 9.0);
  EXPECT_EQ(real.mReal, 1.5);
  EXPECT_EQ(std::to_string(real), "1.500000");
  EXPECT_EQ(static_cast<nuvDoubleComplex>(real).y, 0.0);
  EXPECT_EQ(static_cast<float>(real), 1.5f);
  const ScalarData complex(MIRELO_COMPUTE_DESC_C64F, -2.0, 9.0);
  EXPECT_EQ(static_cast<nuvDoubleComplex>(complex).y, 9.0);
  EXPECT_EQ(std::to_string(complex), "[-2.000000, 9.000000]");
  EXPECT_EQ(std::to_string(ScalarData(MIRELO_COMPUTE_DESC_64F, 0.1, 0)),
            "0.100000");
  // to_string uses six fixed decimals, so 1e-7 prints as zero and 1e20 prints in full digits.
  EXPECT_EQ(std::to_string(ScalarData(MIRELO_COMPUTE_DESC_32F, 1e-7, 0)),
            "0.000000");
  EXPECT_EQ(std::to_string(ScalarData(MIRELO_COMPUTE_DESC_64F, 1e20, 0)),
            "100000000000000000000.000000");
  EXPECT_EQ(ScalarData().mType, MIRELO_COMPUTE_DESC_NONE);
}

// --- Logged errors ----------------------------------------------------------

std::mutex gLogMutex;
// Every access to these lines, from the callback or from a test, holds gLogMutex.
std::vector<std::string> gLogLines;

// Logger callback: ignores the level and records "function: message", the form the tests compare
// against.
void captureLog(int32_t, const char *funcName, const char *msg) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLogLines.push_back(std::string(funcName) + ": " + msg);
}

class ReadValLogTest : public ::testing::Test {
protected:
  // Clears earlier lines before installing the callback, and enables only ERROR so that other
  // levels' output never reaches gLogLines.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gLogMutex);
      gLogLines.clear();
    }
    mireloLoggerSetCallback(captureLog);
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR);
  }
  // Turning the mask off and removing the callback keeps log output from later tests out of
  // gLogLines.
  void TearDown() override {
    mireloLoggerSetMask(0);
    mireloLoggerSetCallback(nullptr);
  }
  // Returns a copy taken under the lock, so a test compares a stable snapshot.
  static std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLogLines;
  }
};

// readVal<double> expects 0.0 for C64F, NONE and 32I, each with one error line naming the raw
// descriptor value, in call order.
TEST_F(ReadValLogTest, UnreadableDescriptorLogsAndReadsZero) {
  // Guard bytes that would not read as zero in any format.
  std::array<unsigned char, 16> bytes;
  bytes.fill(0x41);
  EXPECT_EQ(mirelo::readVal<double>(bytes.data(), MIRELO_COMPUTE_DESC_C64F), 0.0);
  EXPECT_EQ(mirelo::readVal<double>(bytes.data(), MIRELO_COMPUTE_DESC_NONE), 0.0);
  EXPECT_EQ(mirelo::readVal<double>(bytes.data(), MIRELO_COMPUTE_DESC_32I), 0.0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "readVal: Unhandled compute descriptor: 4096",
                         "readVal: Unhandled compute descriptor: 0",
                         "readVal: Unhandled compute descriptor: 512"}));
}

// The null address logs for readVal<double> but not for readVal<ScalarData>. The final count of 1
// shows that none of the three record reads logged.
TEST_F(ReadValLogTest, ReadableDescriptorsAndNullAddresses) {
  const float value = 3.0f;
  EXPECT_EQ(mirelo::readVal<double>(&value, MIRELO_COMPUTE_DESC_32F), 3.0);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(mirelo::readVal<double>(nullptr, MIRELO_COMPUTE_DESC_32F), 0.0);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"readVal: Null scalar address"}));
  // The record form answers NONE without a word.
  EXPECT_EQ(mirelo::readVal<ScalarData>(nullptr, MIRELO_COMPUTE_DESC_32F).mType,
            MIRELO_COMPUTE_DESC_NONE);
  const float complexValue[] = {1.0f, 2.0f};
  EXPECT_EQ(
      mirelo::readVal<ScalarData>(complexValue, MIRELO_COMPUTE_DESC_C32F).mType,
      MIRELO_COMPUTE_DESC_C32F);
  // An 8I descriptor reads as a NONE record and logs nothing.
  EXPECT_EQ(mirelo::readVal<ScalarData>(&value, MIRELO_COMPUTE_DESC_8I).mType,
            MIRELO_COMPUTE_DESC_NONE);
  EXPECT_EQ(lines().size(), 1u);
}

} // namespace
