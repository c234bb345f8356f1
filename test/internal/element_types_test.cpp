// Conversions of the 16-bit element types and the element operators, checked
// against bit-level computations written here, independent of the compiler's
// own _Float16 support.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "data_types.hpp"
#include "mirelo_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/tuple.hpp"
#include "zorb/utility/type_convert.hpp"

namespace {

using zorb::bhalf_t;
using zorb::half_t;
using zorb::type_convert;

uint16_t halfBits(half_t h) { return std::bit_cast<uint16_t>(h); }
half_t halfFromBits(uint16_t bits) { return std::bit_cast<half_t>(bits); }
uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }
float floatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Value of a binary16 pattern from its fields.
double decodeHalf(uint16_t bits) {
  const int sign = bits >> 15;
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & 0x3FF;
  double magnitude;
  if (exponent == 0)
    magnitude = std::ldexp(fraction, -24);
  else if (exponent == 31)
    magnitude = fraction ? std::numeric_limits<double>::quiet_NaN()
                         : std::numeric_limits<double>::infinity();
  else
    magnitude = std::ldexp(1024 + fraction, exponent - 25);
  return sign ? -magnitude : magnitude;
}

// The binary16 pattern nearest to a finite or infinite double, ties to even,
// in integer arithmetic on the double's fields.
uint16_t encodeHalf(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF)
    return sign | (mantissa ? 0x7E00 : 0x7C00);
  if (biased == 0 && mantissa == 0)
    return sign;
  // value = mantissa * 2^exponent, with the implicit bit made explicit.
  int exponent;
  int topBit; // Position of the leading one: value lies in [2^k, 2^(k+1)).
  if (biased == 0) {
    exponent = -1074;
    topBit = 63 - std::countl_zero(mantissa);
  } else {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
    topBit = 52;
  }
  const int k = exponent + topBit;
  if (k >= 16)
    return sign | 0x7C00;
  // Half values near 2^k are multiples of 2^(k-10); below 2^-14 of 2^-24.
  const int quantum = k >= -14 ? k - 10 : -24;
  const int shift = quantum - exponent;
  uint64_t units;
  if (shift <= 0) {
    units = mantissa << -shift;
  } else if (shift >= 64) {
    units = 0;
  } else {
    units = mantissa >> shift;
    const uint64_t rest = mantissa & ((uint64_t{1} << shift) - 1);
    const uint64_t halfway = uint64_t{1} << (shift - 1);
    if (rest > halfway || (rest == halfway && (units & 1)))
      ++units;
  }
  // Normal values: a carry out of the fraction bumps the exponent, and past
  // the largest exponent lands on the infinity pattern.
  const uint64_t magnitude =
      k >= -14 ? (static_cast<uint64_t>(k + 15) << 10) + units - 1024 : units;
  return sign | static_cast<uint16_t>(magnitude);
}

// The kernels' float to bfloat16 rule: quiet NaNs, otherwise round to
// nearest even on the dropped 16 bits.
uint16_t kernelBfloat16(uint32_t u) {
  if ((u & 0x7F800000u) == 0x7F800000u && (u & 0x7FFFFFu))
    return static_cast<uint16_t>((u | 0x400000u) >> 16);
  return static_cast<uint16_t>((u + 0x7FFFu + ((u >> 16) & 1u)) >> 16);
}

uint32_t lcg(uint64_t &state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<uint32_t>(state >> 32);
}

TEST(HalfConversionTest, EveryPatternWidensExactly) {
  for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const half_t h = halfFromBits(static_cast<uint16_t>(bits));
    const double expected = decodeHalf(static_cast<uint16_t>(bits));
    const float widened = type_convert<float>(h);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(widened)) << std::hex << bits;
      EXPECT_EQ(std::signbit(widened), (bits & 0x8000) != 0) << std::hex << bits;
    } else {
      // Compare patterns so that -0 and +0 are told apart.
      EXPECT_EQ(floatBits(widened), floatBits(static_cast<float>(expected)))
          << std::hex << bits;
    }
  }
}

struct NarrowingCase {
  const char *what;
  double value;
  uint16_t expected;
};

TEST(HalfConversionTest, NarrowingRoundsToNearestEven) {
  const NarrowingCase cases[] = {
      {"one", 1.0, 0x3C00},
      {"tie between 1 and next goes down to even", 1.0 + 0x1p-11, 0x3C00},
      {"tie above odd goes up to even", 1.0 + 3 * 0x1p-11, 0x3C02},
      {"just above a tie goes up", 1.0 + 0x1p-11 + 0x1p-20, 0x3C01},
      {"negative tie", -(1.0 + 0x1p-11), 0xBC00},
      {"smallest subnormal", 0x1p-24, 0x0001},
      {"half the smallest subnormal ties to zero", 0x1p-25, 0x0000},
      {"three halves of it ties up to two", 3 * 0x1p-25, 0x0002},
      {"just above half the smallest", 0x1p-25 + 0x1p-40, 0x0001},
      {"largest subnormal", 1023 * 0x1p-24, 0x03FF},
      {"rounds up into the smallest normal", 1023.5 * 0x1p-24, 0x0400},
      {"negative zero", -0.0, 0x8000},
      {"largest finite", 65504.0, 0x7BFF},
      {"below the overflow midpoint", 65519.99, 0x7BFF},
      {"overflow midpoint becomes infinity", 65520.0, 0x7C00},
      {"negative overflow", -1e10, 0xFC00},
      {"infinity", std::numeric_limits<double>::infinity(), 0x7C00},
      {"negative infinity", -std::numeric_limits<double>::infinity(), 0xFC00},
      {"tiny double", 1e-300, 0x0000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(encodeHalf(c.value), c.expected) << "reference encoder";
    EXPECT_EQ(halfBits(type_convert<half_t>(c.value)), c.expected);
    const float asFloat = static_cast<float>(c.value);
    if (static_cast<double>(asFloat) == c.value) {
      EXPECT_EQ(halfBits(type_convert<half_t>(asFloat)), c.expected);
    }
  }
  EXPECT_TRUE(std::isnan(static_cast<float>(
      type_convert<half_t>(std::numeric_limits<double>::quiet_NaN()))));
  EXPECT_TRUE(std::isnan(static_cast<float>(
      type_convert<half_t>(std::numeric_limits<float>::quiet_NaN()))));
}

// Going through float first rounds twice: the float loses the bit that puts
// the value above the half-way point.
TEST(HalfConversionTest, DoubleNarrowsInOneRounding) {
  const double value = 1.0 + 0x1p-11 + 0x1p-40;
  EXPECT_EQ(halfBits(type_convert<half_t>(value)), 0x3C01);
  EXPECT_EQ(halfBits(type_convert<half_t>(static_cast<float>(value))), 0x3C00);
}

TEST(HalfConversionTest, SampledFloatsAndDoublesMatchTheReference) {
  uint64_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Exponents concentrated on the half range, fractions at random.
    const uint32_t exponent = 96 + lcg(state) % 64;
    const uint32_t bits =
        (lcg(state) & 0x80000000u) | (exponent << 23) | (lcg(state) & 0x7FFFFFu);
    const float f = floatFromBits(bits);
    ASSERT_EQ(halfBits(type_convert<half_t>(f)), encodeHalf(f))
        << std::hex << bits;
    const double d = static_cast<double>(f) * (1.0 + std::ldexp(lcg(state), -60));
    ASSERT_EQ(halfBits(type_convert<half_t>(d)), encodeHalf(d)) << d;
  }
}

TEST(Bfloat16ConversionTest, WidensIntoTheUpperHalf) {
  for (uint32_t bits = 0; bits <= 0xFFFF; bits += 0x101) {
    const float f = type_convert<float>(bhalf_t{static_cast<uint16_t>(bits)});
    EXPECT_EQ(floatBits(f), bits << 16);
  }
  EXPECT_EQ(type_convert<double>(bhalf_t{0x3FC0}), 1.5);
}

struct BfloatCase {
  const char *what;
  uint32_t input;
  uint16_t kernel; // type_convert / bf16_convert_rtn
  uint16_t store;  // writeVal with MIRELO_COMPUTE_DESC_16BF
};

// The two rules agree on numbers and differ on NaNs: the kernels quieten a
// NaN, the scalar store keeps its pattern and sets the lowest kept bit when
// only dropped bits carry the payload.
const BfloatCase kBfloatCases[] = {
    {"1.00390625 ties down to 1.0", 0x3F808000, 0x3F80, 0x3F80},
    {"1.01171875 ties up to even", 0x3F818000, 0x3F82, 0x3F82},
    {"just above a tie", 0x3F808001, 0x3F81, 0x3F81},
    {"negative", 0xBF818000, 0xBF82, 0xBF82},
    {"subnormal tie", 0x00018000, 0x0002, 0x0002},
    {"largest float overflows", 0x7F7FFFFF, 0x7F80, 0x7F80},
    {"largest bfloat16 stays", 0x7F7F0000, 0x7F7F, 0x7F7F},
    {"infinity", 0x7F800000, 0x7F80, 0x7F80},
    {"negative infinity", 0xFF800000, 0xFF80, 0xFF80},
    {"quiet NaN", 0x7FC00000, 0x7FC0, 0x7FC0},
    {"quiet NaN with low payload", 0x7FC00001, 0x7FC0, 0x7FC1},
    {"signalling NaN, payload only in dropped bits", 0x7F800001, 0x7FC0,
     0x7F81},
    {"signalling NaN, payload in kept bits", 0xFF810000, 0xFFC1, 0xFF81},
};

TEST(Bfloat16ConversionTest, KernelRuleQuietensNaNs) {
  for (const auto &c : kBfloatCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(kernelBfloat16(c.input), c.kernel) << "reference rule";
    EXPECT_EQ(type_convert<bhalf_t>(floatFromBits(c.input)).data, c.kernel);
    EXPECT_EQ(zorb::bf16_convert_rtn(floatFromBits(c.input)).data, c.kernel);
  }
}

TEST(Bfloat16ConversionTest, ScalarStoreKeepsNaNPatterns) {
  for (const auto &c : kBfloatCases) {
    SCOPED_TRACE(c.what);
    // writeVal takes a double, and converting a signalling NaN to double
    // quietens it; only the other patterns can be fed this way.
    const bool signalling = (c.input & 0x7F800000u) == 0x7F800000u &&
                            (c.input & 0x7FFFFFu) != 0 &&
                            (c.input & 0x400000u) == 0;
    if (signalling)
      continue;
    const float f = floatFromBits(c.input);
    uint16_t stored = 0xDEAD;
    mirelo::writeVal(&stored, MIRELO_COMPUTE_DESC_16BF,
                     mirelo::ScalarData(MIRELO_COMPUTE_DESC_64F, f, 0.0));
    EXPECT_EQ(stored, c.store);
  }
}

TEST(TypeConvertTest, SameTypeIsUnchangedAndHalfToBfloat16IsOneRounding) {
  EXPECT_EQ(type_convert<double>(0.1), 0.1);
  EXPECT_EQ(type_convert<bhalf_t>(bhalf_t{0x7F81}).data, 0x7F81);
  // 1 + 2^-8 + 2^-10 in half precision rounds up to 1 + 2^-7 in bfloat16.
  EXPECT_EQ(type_convert<bhalf_t>(halfFromBits(0x3C05)).data, 0x3F81);
  EXPECT_EQ(halfBits(type_convert<half_t>(bhalf_t{0x3FC0})), 0x3E00);
  static_assert(std::tuple_size_v<zorb::Tuple<float, half_t, bhalf_t>> == 3);
  static_assert(mirelo::MireloDataType_v<bhalf_t> == MIRELO_R_16BF &&
                mirelo::MireloDataType_v<half_t> == MIRELO_R_16F &&
                mirelo::MireloDataType_v<float> == MIRELO_R_32F &&
                mirelo::MireloDataType_v<double> == MIRELO_R_64F);
}

// --- Element operators -------------------------------------------------------

using zorb::tensor_operation::element_wise::MireloBinaryOp;
using zorb::tensor_operation::element_wise::MireloUnaryOp;
using zorb::tensor_operation::element_wise::PassThrough;
using zorb::tensor_operation::element_wise::Scale;
using zorb::tensor_operation::element_wise::ScaleF64;

TEST(ScaleTest, EachElementTypeRoundsAsTheKernelsDo) {
  // half: the factor is rounded to half first, and 3 * 0.0999755859375 lies
  // exactly between two half values.
  half_t h;
  Scale{0.1f}(h, static_cast<half_t>(3.0f));
  EXPECT_EQ(static_cast<float>(h), 0.2998046875f);

  bhalf_t b;
  Scale{0.1f}(b, type_convert<bhalf_t>(3.0f));
  EXPECT_EQ(type_convert<float>(b), 0.30078125f);

  float f;
  Scale{0.1f}(f, 3.0f);
  EXPECT_EQ(f, 0.1f * 3.0f);

  double d;
  ScaleF64{0.5}(d, 3.0);
  EXPECT_EQ(d, 1.5);
  ScaleF64{0.1}(d, 3.0);
  EXPECT_EQ(d, 0.1 * 3.0);
  EXPECT_NE(d, static_cast<double>(0.1f * 3.0f));

  PassThrough{}(f, h);
  EXPECT_EQ(f, 0.2998046875f);
}

struct UnaryCase {
  mireloOperator_t op;
  double x;
  double expected;
};

// Keeps the compiler from folding a math call at build time, where it is
// correctly rounded, while the operators call the run-time library.
double atRunTime(double x) {
  volatile double opaque = x;
  return opaque;
}

TEST(MireloUnaryOpTest, OperatorTableOnDoubleAndFloat) {
  const double inf = std::numeric_limits<double>::infinity();
  const double h = atRunTime(0.5);
  const UnaryCase cases[] = {
      {MIRELO_OP_IDENTITY, -2.5, -2.5},
      {MIRELO_OP_SQRT, 6.25, 2.5},
      {MIRELO_OP_RELU, -3.0, 0.0},
      {MIRELO_OP_RELU, 2.5, 2.5},
      {MIRELO_OP_CONJ, -2.0, -2.0},
      {MIRELO_OP_RCP, 4.0, 0.25},
      {MIRELO_OP_RCP, 0.0, inf},
      {MIRELO_OP_RCP, -0.0, -inf},
      {MIRELO_OP_SIGMOID, 0.0, 0.5},
      {MIRELO_OP_SIGMOID, -1000.0, 0.0},
      {MIRELO_OP_TANH, 0.5, std::tanh(h)},
      {MIRELO_OP_EXP, 1.5, std::exp(atRunTime(1.5))},
      {MIRELO_OP_LOG, 2.0, std::log(atRunTime(2.0))},
      {MIRELO_OP_ABS, -1.25, 1.25},
      {MIRELO_OP_NEG, 1.25, -1.25},
      {MIRELO_OP_SIN, 0.5, std::sin(h)},
      {MIRELO_OP_COS, 0.5, std::cos(h)},
      {MIRELO_OP_TAN, 0.5, std::tan(h)},
      {MIRELO_OP_SINH, 0.5, std::sinh(h)},
      {MIRELO_OP_COSH, 0.5, std::cosh(h)},
      {MIRELO_OP_ASIN, 0.5, std::asin(h)},
      {MIRELO_OP_ACOS, 0.5, std::acos(h)},
      {MIRELO_OP_ATAN, 0.5, std::atan(h)},
      {MIRELO_OP_ASINH, 0.5, std::asinh(h)},
      {MIRELO_OP_ACOSH, 1.5, std::acosh(atRunTime(1.5))},
      {MIRELO_OP_ATANH, 0.5, std::atanh(h)},
      {MIRELO_OP_CEIL, -1.5, -1.0},
      {MIRELO_OP_FLOOR, -1.5, -2.0},
      // No unary meaning: the identity.
      {MIRELO_OP_ADD, 7.25, 7.25},
      {static_cast<mireloOperator_t>(4), 7.25, 7.25},
      {static_cast<mireloOperator_t>(15), 7.25, 7.25},
      {MIRELO_OP_UNKNOWN, 7.25, 7.25},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(mirelo::opTypeToString(c.op) + " of " + std::to_string(c.x));
    double d = 99.0;
    MireloUnaryOp{c.op}(d, c.x);
    EXPECT_EQ(d, c.expected);
    // Single precision throughout: the float result is the float function's.
    float f = 99.0f;
    float expectedFloat = 0.0f;
    MireloUnaryOp{c.op}.switch_op<float>(expectedFloat, static_cast<float>(c.x));
    MireloUnaryOp{c.op}(f, static_cast<float>(c.x));
    EXPECT_EQ(floatBits(f), floatBits(expectedFloat));
    if (std::isinf(c.expected)) {
      EXPECT_EQ(f, c.expected);
    } else {
      EXPECT_NEAR(f, c.expected, 1e-6 * (1 + std::fabs(c.expected)));
    }
  }
  EXPECT_EQ(MireloUnaryOp{MIRELO_OP_EXP}.op_type, MIRELO_OP_EXP);
  float f = 0.0f;
  MireloUnaryOp{MIRELO_OP_EXP}(f, 1.0f);
  EXPECT_EQ(f, std::exp(1.0f));
}

TEST(MireloUnaryOpTest, SignedZerosAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double y;
  MireloUnaryOp{MIRELO_OP_RELU}(y, nan);
  EXPECT_EQ(std::bit_cast<uint64_t>(y), 0u);
  MireloUnaryOp{MIRELO_OP_RELU}(y, -0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(y), 0u);
  MireloUnaryOp{MIRELO_OP_ABS}(y, -0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(y), 0u);
  MireloUnaryOp{MIRELO_OP_NEG}(y, 0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(-0.0));
  // In place: y and x the same object.
  double z = 6.25;
  MireloUnaryOp{MIRELO_OP_SQRT}.switch_op<double>(z, z);
  EXPECT_EQ(z, 2.5);
}

TEST(MireloUnaryOpTest, SixteenBitTypesComputeInSinglePrecision) {
  half_t h;
  MireloUnaryOp{MIRELO_OP_SQRT}(h, static_cast<half_t>(4.0f));
  EXPECT_EQ(static_cast<float>(h), 2.0f);
  // sqrt(2) in half: 1.4140625 (0x3DA8).
  MireloUnaryOp{MIRELO_OP_SQRT}(h, static_cast<half_t>(2.0f));
  EXPECT_EQ(halfBits(h), 0x3DA8);

  bhalf_t b;
  MireloUnaryOp{MIRELO_OP_SQRT}(b, type_convert<bhalf_t>(2.0f));
  EXPECT_EQ(type_convert<float>(b), 1.4140625f);
  MireloUnaryOp{MIRELO_OP_ADD}(b, bhalf_t{0x7F81});
  EXPECT_EQ(b.data, 0x7FC1) << "narrowed by the kernel rule: quiet NaN";
  MireloUnaryOp{MIRELO_OP_UNKNOWN}(h, halfFromBits(0x1234));
  EXPECT_EQ(halfBits(h), 0x1234);
}

// The kernels run MireloIdentityOp in place of MireloUnaryOp(IDENTITY), so
// the two must agree on every 16-bit pattern (a bfloat16 signalling NaN is
// quieted on the way through single precision) and on the special values
// of the wider types.
TEST(MireloIdentityOpTest, MatchesTheDispatchedIdentityBitForBit) {
  using zorb::tensor_operation::element_wise::MireloIdentityOp;
  const MireloUnaryOp dispatched{MIRELO_OP_IDENTITY};
  for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const uint16_t pattern = static_cast<uint16_t>(bits);
    half_t expectedHalf, actualHalf;
    dispatched(expectedHalf, halfFromBits(pattern));
    MireloIdentityOp{}(actualHalf, halfFromBits(pattern));
    ASSERT_EQ(halfBits(actualHalf), halfBits(expectedHalf)) << "half " << pattern;

    bhalf_t expectedBhalf, actualBhalf;
    dispatched(expectedBhalf, bhalf_t{pattern});
    MireloIdentityOp{}(actualBhalf, bhalf_t{pattern});
    ASSERT_EQ(actualBhalf.data, expectedBhalf.data) << "bfloat16 " << pattern;
  }
  bhalf_t bhalfNaN;
  MireloIdentityOp{}(bhalfNaN, bhalf_t{0x7F81});
  EXPECT_EQ(bhalfNaN.data, 0x7FC1);

  for (uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu,
                        0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x7F800001u, 0x3DCCCCCDu}) {
    float expected, actual;
    dispatched(expected, floatFromBits(bits));
    MireloIdentityOp{}(actual, floatFromBits(bits));
    EXPECT_EQ(floatBits(actual), floatBits(expected)) << std::hex << bits;
  }
  for (uint64_t bits : {0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000001ull,
                        0x7FF0000000000000ull, 0x7FF8000000000123ull, 0x3FB999999999999Aull}) {
    double expected, actual;
    dispatched(expected, std::bit_cast<double>(bits));
    MireloIdentityOp{}(actual, std::bit_cast<double>(bits));
    EXPECT_EQ(std::bit_cast<uint64_t>(actual), std::bit_cast<uint64_t>(expected))
        << std::hex << bits;
  }
}

// Inputs whose single-precision result lies exactly half-way between two
// half values while the exact result does not: only a half operator that
// computes in single precision and then narrows gives the first pattern.
TEST(MireloUnaryOpTest, HalfResultsAreNarrowedFromSinglePrecision) {
  struct Case {
    mireloOperator_t op;
    uint16_t x;
    uint16_t fromSingle; // The expected pattern.
    uint16_t fromDouble; // What computing in double would give.
  };
  const Case cases[] = {
      {MIRELO_OP_EXP, 0x1F79, 0x3C08, 0x3C07},
      {MIRELO_OP_SIN, 0x32B3, 0x32A6, 0x32A7},
      {MIRELO_OP_LOG, 0x1D78, 0xC53C, 0xC53B},
      {MIRELO_OP_SIGMOID, 0x1A00, 0x3802, 0x3801},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(mirelo::opTypeToString(c.op));
    const MireloUnaryOp op{c.op};
    half_t y;
    op(y, halfFromBits(c.x));
    EXPECT_EQ(halfBits(y), c.fromSingle);
    // The pair is only a witness when the two precisions really part here.
    double exact;
    op(exact, decodeHalf(c.x));
    EXPECT_EQ(encodeHalf(exact), c.fromDouble);
  }
}

TEST(MireloBinaryOpTest, OperatorsAndNaNOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double y;
  MireloBinaryOp{MIRELO_OP_ADD}(y, 1.5, 2.25);
  EXPECT_EQ(y, 3.75);
  MireloBinaryOp{MIRELO_OP_MUL}(y, 1.5, -2.0);
  EXPECT_EQ(y, -3.0);
  MireloBinaryOp{MIRELO_OP_MAX}(y, -1.0, 2.0);
  EXPECT_EQ(y, 2.0);
  MireloBinaryOp{MIRELO_OP_MIN}(y, -1.0, 2.0);
  EXPECT_EQ(y, -1.0);
  MireloBinaryOp{MIRELO_OP_MAX}(y, nan, 1.0);
  EXPECT_EQ(y, 1.0);
  MireloBinaryOp{MIRELO_OP_MAX}(y, 1.0, nan);
  EXPECT_TRUE(std::isnan(y));
  MireloBinaryOp{MIRELO_OP_MIN}(y, 2.0, 2.0);
  EXPECT_EQ(y, 2.0);
  // y may be one of the operands.
  y = 3.0;
  MireloBinaryOp{MIRELO_OP_MUL}(y, y, 5.0);
  EXPECT_EQ(y, 15.0);
}

// +0 and -0 compare equal, so MAX (x0 when x0 > x1, else x1) and MIN (x0
// when x0 < x1, else x1) answer the second operand in both orders, in every
// element type: the sign bit tells which operand came out.
TEST(MireloBinaryOpTest, MaxAndMinOfZerosOfDifferentSignAnswerTheSecondOperand) {
  for (mireloOperator_t op : {MIRELO_OP_MAX, MIRELO_OP_MIN}) {
    SCOPED_TRACE(mirelo::opTypeToString(op));
    const MireloBinaryOp combine{op};
    for (bool secondNegative : {true, false}) {
      SCOPED_TRACE(secondNegative ? "+0 then -0" : "-0 then +0");
      const double x0 = secondNegative ? 0.0 : -0.0;
      const double x1 = -x0;

      double d = 1.0;
      combine(d, x0, x1);
      EXPECT_EQ(std::signbit(d), secondNegative) << "double";
      EXPECT_EQ(d, 0.0) << "double";

      float f = 1.0f;
      combine(f, static_cast<float>(x0), static_cast<float>(x1));
      EXPECT_EQ(floatBits(f), secondNegative ? 0x80000000u : 0u) << "float";

      half_t h = halfFromBits(0x3C00);
      combine(h, static_cast<half_t>(static_cast<float>(x0)),
              static_cast<half_t>(static_cast<float>(x1)));
      EXPECT_EQ(halfBits(h), secondNegative ? 0x8000u : 0u) << "half";

      bhalf_t b{0x3F80};
      combine(b, bhalf_t{static_cast<uint16_t>(secondNegative ? 0x0000 : 0x8000)},
              bhalf_t{static_cast<uint16_t>(secondNegative ? 0x8000 : 0x0000)});
      EXPECT_EQ(b.data, secondNegative ? 0x8000u : 0u) << "bfloat16";
    }
  }
}

TEST(MireloBinaryOpTest, SixteenBitTypesNarrowTheFloatResult) {
  half_t h;
  MireloBinaryOp{MIRELO_OP_ADD}(h, static_cast<half_t>(2048.0f),
                                static_cast<half_t>(1.0f));
  EXPECT_EQ(static_cast<float>(h), 2048.0f);
  MireloBinaryOp{MIRELO_OP_ADD}(h, static_cast<half_t>(2048.0f),
                                static_cast<half_t>(3.0f));
  EXPECT_EQ(static_cast<float>(h), 2052.0f);
  bhalf_t b;
  MireloBinaryOp{MIRELO_OP_MUL}(b, type_convert<bhalf_t>(1.5f),
                                type_convert<bhalf_t>(-2.5f));
  EXPECT_EQ(type_convert<float>(b), -3.75f);
  float f;
  MireloBinaryOp{MIRELO_OP_ADD}(f, 16777216.0f, 1.0f);
  EXPECT_EQ(f, 16777216.0f);
}

TEST(MireloBinaryOpTest, OperatorWithoutBinaryMeaningGivesNaN) {
  for (auto op : {MIRELO_OP_IDENTITY, MIRELO_OP_SQRT, MIRELO_OP_UNKNOWN,
                  static_cast<mireloOperator_t>(4)}) {
    double d = 1.0;
    MireloBinaryOp{op}(d, 2.0, 3.0);
    EXPECT_TRUE(std::isnan(d)) << testing::PrintToString(op);
    half_t h = static_cast<half_t>(1.0f);
    MireloBinaryOp{op}(h, h, h);
    EXPECT_TRUE(std::isnan(static_cast<float>(h))) << testing::PrintToString(op);
  }
}

// Every operator in each of the four element types against a reference
// written here: double in double precision, float with the float function,
// half and bfloat16 widened, computed with the float function and narrowed
// by the test's own encoders. A dispatch that maps a value to the wrong
// function, computes a 16-bit type in another precision or skips the
// narrowing shows up in at least one row.
struct UnaryReference {
  mireloOperator_t op;
  double x; // Exact in half and bfloat16.
  float (*single)(float);
  double (*twice)(double);
};

float identityF(float v) { return v; }
double identityD(double v) { return v; }

const UnaryReference kUnaryReferences[] = {
    {MIRELO_OP_IDENTITY, 0.6875, identityF, identityD},
    {MIRELO_OP_SQRT, 0.6875, [](float v) { return std::sqrt(v); },
     [](double v) { return std::sqrt(v); }},
    {MIRELO_OP_RELU, -0.6875, [](float v) { return v > 0 ? v : 0.0f; },
     [](double v) { return v > 0 ? v : 0.0; }},
    {MIRELO_OP_RELU, 0.6875, [](float v) { return v > 0 ? v : 0.0f; },
     [](double v) { return v > 0 ? v : 0.0; }},
    {MIRELO_OP_CONJ, -0.6875, identityF, identityD},
    {MIRELO_OP_RCP, 3.0, [](float v) { return 1.0f / v; },
     [](double v) { return 1.0 / v; }},
    {MIRELO_OP_SIGMOID, 0.6875,
     [](float v) { return 1.0f / (1.0f + std::exp(-v)); },
     [](double v) { return 1.0 / (1.0 + std::exp(-v)); }},
    {MIRELO_OP_TANH, 0.6875, [](float v) { return std::tanh(v); },
     [](double v) { return std::tanh(v); }},
    {MIRELO_OP_EXP, 0.6875, [](float v) { return std::exp(v); },
     [](double v) { return std::exp(v); }},
    {MIRELO_OP_LOG, 3.0, [](float v) { return std::log(v); },
     [](double v) { return std::log(v); }},
    {MIRELO_OP_ABS, -0.6875, [](float v) { return std::fabs(v); },
     [](double v) { return std::fabs(v); }},
    {MIRELO_OP_NEG, 0.6875, [](float v) { return -v; },
     [](double v) { return -v; }},
    {MIRELO_OP_SIN, 0.6875, [](float v) { return std::sin(v); },
     [](double v) { return std::sin(v); }},
    {MIRELO_OP_COS, 0.6875, [](float v) { return std::cos(v); },
     [](double v) { return std::cos(v); }},
    {MIRELO_OP_TAN, 0.6875, [](float v) { return std::tan(v); },
     [](double v) { return std::tan(v); }},
    {MIRELO_OP_SINH, 0.6875, [](float v) { return std::sinh(v); },
     [](double v) { return std::sinh(v); }},
    {MIRELO_OP_COSH, 0.6875, [](float v) { return std::cosh(v); },
     [](double v) { return std::cosh(v); }},
    {MIRELO_OP_ASIN, 0.6875, [](float v) { return std::asin(v); },
     [](double v) { return std::asin(v); }},
    {MIRELO_OP_ACOS, 0.6875, [](float v) { return std::acos(v); },
     [](double v) { return std::acos(v); }},
    {MIRELO_OP_ATAN, 0.6875, [](float v) { return std::atan(v); },
     [](double v) { return std::atan(v); }},
    {MIRELO_OP_ASINH, 0.6875, [](float v) { return std::asinh(v); },
     [](double v) { return std::asinh(v); }},
    {MIRELO_OP_ACOSH, 1.6875, [](float v) { return std::acosh(v); },
     [](double v) { return std::acosh(v); }},
    {MIRELO_OP_ATANH, 0.6875, [](float v) { return std::atanh(v); },
     [](double v) { return std::atanh(v); }},
    {MIRELO_OP_CEIL, -1.5, [](float v) { return std::ceil(v); },
     [](double v) { return std::ceil(v); }},
    {MIRELO_OP_FLOOR, -1.5, [](float v) { return std::floor(v); },
     [](double v) { return std::floor(v); }},
    // Values without a unary meaning act as the identity in every type.
    {static_cast<mireloOperator_t>(0), -0.6875, identityF, identityD},
    {MIRELO_OP_ADD, -0.6875, identityF, identityD},
    {static_cast<mireloOperator_t>(4), -0.6875, identityF, identityD},
    {MIRELO_OP_MUL, -0.6875, identityF, identityD},
    {MIRELO_OP_MAX, -0.6875, identityF, identityD},
    {MIRELO_OP_MIN, -0.6875, identityF, identityD},
    {static_cast<mireloOperator_t>(13), -0.6875, identityF, identityD},
    {static_cast<mireloOperator_t>(21), -0.6875, identityF, identityD},
    {static_cast<mireloOperator_t>(39), -0.6875, identityF, identityD},
    {MIRELO_OP_UNKNOWN, -0.6875, identityF, identityD},
};

TEST(MireloUnaryOpTest, EveryOperatorInEveryElementType) {
  for (const auto &c : kUnaryReferences) {
    SCOPED_TRACE(mirelo::opTypeToString(c.op) + " (" +
                 std::to_string(static_cast<uint32_t>(c.op)) + ")");
    const MireloUnaryOp op{c.op};
    const double x = atRunTime(c.x);

    double d = 99.0;
    op(d, x);
    EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(c.twice(x)));

    const float xf = static_cast<float>(x);
    float f = 99.0f;
    op(f, xf);
    EXPECT_EQ(floatBits(f), floatBits(c.single(xf)));

    const uint16_t xh = encodeHalf(x);
    ASSERT_EQ(decodeHalf(xh), x) << "input must be exact in half precision";
    half_t h = halfFromBits(0x7BFF);
    op(h, halfFromBits(xh));
    EXPECT_EQ(halfBits(h),
              encodeHalf(c.single(static_cast<float>(decodeHalf(xh)))))
        << "half";

    const uint16_t xb = kernelBfloat16(floatBits(xf));
    ASSERT_EQ(floatFromBits(uint32_t{xb} << 16), xf)
        << "input must be exact in bfloat16";
    bhalf_t b{0x7F7F};
    op(b, bhalf_t{xb});
    EXPECT_EQ(b.data, kernelBfloat16(floatBits(c.single(xf)))) << "bfloat16";
  }
}

// The four combining operators in each element type, with the reference
// computed here; 16-bit operands are combined in single precision and the
// float result is narrowed once.
struct BinaryReference {
  mireloOperator_t op;
  double x0;
  double x1;
};

template <typename T> T combineReference(mireloOperator_t op, T x0, T x1) {
  switch (op) {
  case MIRELO_OP_ADD: return x0 + x1;
  case MIRELO_OP_MUL: return x0 * x1;
  case MIRELO_OP_MAX: return x0 > x1 ? x0 : x1;
  case MIRELO_OP_MIN: return x0 < x1 ? x0 : x1;
  default: return std::numeric_limits<T>::quiet_NaN();
  }
}

TEST(MireloBinaryOpTest, EveryOperatorInEveryElementType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Operand pairs whose results differ between every two operators and
  // between both operand orders, and sums and products that round in the
  // 16-bit types.
  const BinaryReference cases[] = {
      {MIRELO_OP_ADD, 2048.0, 3.0},   {MIRELO_OP_ADD, 0.375, -1.25},
      {MIRELO_OP_MUL, 1.375, -2.625}, {MIRELO_OP_MUL, 3.0, 0.3125},
      {MIRELO_OP_MAX, -1.25, 0.375},  {MIRELO_OP_MAX, 0.375, -1.25},
      {MIRELO_OP_MIN, -1.25, 0.375},  {MIRELO_OP_MIN, 0.375, -1.25},
      {MIRELO_OP_MAX, nan, 1.0},      {MIRELO_OP_MAX, 1.0, nan},
      {MIRELO_OP_MIN, nan, 1.0},      {MIRELO_OP_MIN, 1.0, nan},
  };
  auto sameValue = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(mirelo::opTypeToString(c.op) + " of " + std::to_string(c.x0) +
                 ", " + std::to_string(c.x1));
    const MireloBinaryOp op{c.op};

    double d = 99.0;
    op(d, c.x0, c.x1);
    EXPECT_PRED2(sameValue, d, combineReference(c.op, c.x0, c.x1));

    const float f0 = static_cast<float>(c.x0), f1 = static_cast<float>(c.x1);
    float f = 99.0f;
    op(f, f0, f1);
    EXPECT_PRED2(sameValue, f, combineReference(c.op, f0, f1));

    half_t h = halfFromBits(0x7BFF);
    op(h, static_cast<half_t>(f0), static_cast<half_t>(f1));
    const float halfResult = combineReference(c.op, f0, f1);
    if (std::isnan(halfResult)) {
      EXPECT_TRUE(std::isnan(static_cast<float>(h))) << "half";
    } else {
      EXPECT_EQ(halfBits(h), encodeHalf(halfResult)) << "half";
    }

    // Every operand here is exact in bfloat16, so b0 and b1 widen to f0, f1.
    const bhalf_t b0{kernelBfloat16(floatBits(f0))};
    const bhalf_t b1{kernelBfloat16(floatBits(f1))};
    bhalf_t b{0x7F7F};
    op(b, b0, b1);
    EXPECT_EQ(b.data, kernelBfloat16(floatBits(combineReference(c.op, f0, f1))))
        << "bfloat16";
  }
}

} // namespace
