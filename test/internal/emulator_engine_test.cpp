// Tests of the emulator's operations engine through the public interface:
// every kind of operation against a plain nested loop written here, on
// strided, padded and permuted layouts with NaN in the padding, with inputs
// that share the output's buffer, with alpha or beta 0 over operands that
// hold only NaN and with alpha or beta purely imaginary; every unary
// operator, and the rounding of 16-bit results.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_test_helpers.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

using Value = std::complex<double>;
using Labels = std::vector<int32_t>;
using Extents = std::vector<int64_t>;
using Index = std::map<int32_t, int64_t>;
using testing::PrintToString;

// Bytes per element of each data type. Every type not named, MIRELO_C_64F among them, takes 16.
size_t elementBytes(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_16F:
  case MIRELO_R_16BF:
    return 2;
  case MIRELO_R_32F:
    return 4;
  case MIRELO_R_64F:
  case MIRELO_C_32F:
    return 8;
  default:
    return 16;
  }
}

// Rounds a float to the nearest bfloat16, ties to even. Adding 0x7fff plus the lowest kept bit
// carries into the kept 16 bits only when the dropped bits exceed half, or equal half with an odd
// kept part. For example, 1 + 2^-8 (0x3F808000) gives 0x3F80, and 1 + 3·2^-8 (0x3F818000) gives
// 0x3F82.
uint16_t toBfloat16(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  if (std::isnan(value))
    return static_cast<uint16_t>((bits >> 16) | 0x40);
  return static_cast<uint16_t>((bits + 0x7fff + ((bits >> 16) & 1)) >> 16);
}

float fromBfloat16(uint16_t bits) {
  // Widening is exact: the 16 bits become the top of a float whose low 16 bits are zero.
  const uint32_t wide = static_cast<uint32_t>(bits) << 16;
  float value;
  std::memcpy(&value, &wide, 4);
  return value;
}

// Writes value in type's layout at out. Real types keep only the real part, narrowed by the C++
// conversion; only C_32F and the 16-byte default keep the imaginary part.
void encode(mireloDataType_t type, Value value, unsigned char* out) {
  switch (type) {
  case MIRELO_R_16F: {
    // The _Float16 conversion rounds the double to half precision, so a value not exact in half is
    // changed here.
    const _Float16 v = static_cast<_Float16>(value.real());
    std::memcpy(out, &v, 2);
    break;
  }
  case MIRELO_R_16BF: {
    const uint16_t v = toBfloat16(static_cast<float>(value.real()));
    std::memcpy(out, &v, 2);
    break;
  }
  case MIRELO_R_32F: {
    const float v = static_cast<float>(value.real());
    std::memcpy(out, &v, 4);
    break;
  }
  case MIRELO_R_64F: {
    const double v = value.real();
    std::memcpy(out, &v, 8);
    break;
  }
  case MIRELO_C_32F: {
    const std::complex<float> v(static_cast<float>(value.real()),
                                static_cast<float>(value.imag()));
    std::memcpy(out, &v, 8);
    break;
  }
  // C_64F, and any other type not named, is stored as complex<double>, 16 bytes copied as they
  // lie.
  default:
    std::memcpy(out, &value, 16);
  }
}

// Reads one element back as complex<double>; real types come back with imaginary part 0.
Value decode(mireloDataType_t type, const unsigned char* in) {
  switch (type) {
  case MIRELO_R_16F: {
    _Float16 v;
    std::memcpy(&v, in, 2);
    return static_cast<double>(v);
  }
  case MIRELO_R_16BF: {
    uint16_t v;
    std::memcpy(&v, in, 2);
    return fromBfloat16(v);
  }
  case MIRELO_R_32F: {
    float v;
    std::memcpy(&v, in, 4);
    return v;
  }
  case MIRELO_R_64F: {
    double v;
    std::memcpy(&v, in, 8);
    return v;
  }
  case MIRELO_C_32F: {
    std::complex<float> v;
    std::memcpy(&v, in, 8);
    return {v.real(), v.imag()};
  }
  default: {
    Value v;
    std::memcpy(&v, in, 16);
    return v;
  }
  }
}

// A host tensor with its own strides: `padding` extra elements after each
// mode's run, so that the layout has gaps, which hold NaN.
struct HostTensor {
  mireloDataType_t type = MIRELO_R_32F;
  Labels labels;
  Extents extents;
  // Strides in elements, the first mode fastest. Each mode's stride is the previous one times the
  // previous extent plus padding.
  Extents strides;
  std::vector<unsigned char> bytes; // the whole span, padding included

  HostTensor() = default;
  // Lays out the modes and then fills the whole span with NaN, so every gap, and every element
  // fill skips, stays NaN until something writes it.
  HostTensor(mireloDataType_t t, Labels l, Extents e, int64_t padding = 0)
      : type(t), labels(std::move(l)), extents(std::move(e)) {
    // For example, extents {5, 4} with padding 2 give strides {1, 7}, and a span of 4·1 + 3·7 + 1
    // = 26 elements for 20 addressed.
    int64_t stride = 1;
    for (int64_t extent : extents) {
      strides.push_back(stride);
      stride *= extent + padding;
    }
    // The buffer covers the span, which leaves out the padding that would follow the last element.
    bytes.resize(static_cast<size_t>(span()) * elementBytes(type));
    for (int64_t i = 0; i < span(); ++i)
      encode(type, std::nan(""), &bytes[i * elementBytes(type)]);
  }

  // One past the offset of the last addressed element. A rank-0 tensor has span 1.
  int64_t span() const {
    int64_t last = 0;
    for (size_t m = 0; m < extents.size(); ++m)
      last += (extents[m] - 1) * strides[m];
    return last + 1;
  }
  // Sums index × stride over this tensor's own labels only. Labels the tensor lacks are ignored,
  // which is how a lower-rank operand broadcasts inside the reference's loops; at throws if one of
  // its own labels is missing.
  int64_t offset(const Index& index) const {
    int64_t off = 0;
    for (size_t m = 0; m < labels.size(); ++m)
      off += index.at(labels[m]) * strides[m];
    return off;
  }
  // Decodes the element at the index's offset, each operand in its own layout and type.
  Value get(const Index& index) const {
    return decode(type, &bytes[offset(index) * elementBytes(type)]);
  }
  // Writes only the addressed element; the gaps around it keep their NaN.
  void set(const Index& index, Value v) {
    encode(type, v, &bytes[offset(index) * elementBytes(type)]);
  }
  size_t byteSize() const { return bytes.size(); }
};

// Calls fn for every assignment of the labels to indices within extents.
void forEachIndex(const Labels& labels, const std::map<int32_t, int64_t>& extents,
                  const std::function<void(const Index&)>& fn, Index index = {},
                  size_t next = 0) {
  // Once every label is bound, fn sees the index, including any entries the caller seeded. Empty
  // labels therefore call fn once, which gives a rank-0 tensor its single element.
  if (next == labels.size()) {
    fn(index);
    return;
  }
  // labels[0] is the outermost loop, so the last label varies fastest. An extent of 0 means fn is
  // not called at all.
  for (int64_t i = 0; i < extents.at(labels[next]); ++i) {
    // index is a copy in each call, so each level changes only its own label.
    index[labels[next]] = i;
    forEachIndex(labels, extents, fn, index, next + 1);
  }
}

// Collects extents by label from the given tensors. For a shared label a later tensor overwrites
// an earlier one, and null entries are skipped.
std::map<int32_t, int64_t> extentsOf(std::initializer_list<const HostTensor*> tensors) {
  std::map<int32_t, int64_t> extents;
  for (const HostTensor* t : tensors)
    if (t != nullptr)
      for (size_t m = 0; m < t->labels.size(); ++m)
        extents[t->labels[m]] = t->extents[m];
  return extents;
}

// Fills every addressed element with varied values of both signs; complex
// types get an imaginary part of their own.
void fill(HostTensor& t, int seed) {
  // n counts elements in forEachIndex order, so the values depend on that order and not on strides
  // or padding.
  int64_t n = 0;
  forEachIndex(t.labels, extentsOf({&t}), [&](const Index& index) {
    // re runs over (0..12)·0.25 − 1.5, which is −1.5 to 1.5 in quarter steps and exact in every
    // type here. For example, seed 1 and n = 0 give 3·0.25 − 1.5 = −0.75.
    const double re = static_cast<double>((n * 7 + seed * 3) % 13) * 0.25 - 1.5;
    // im runs from −0.375 to 0.375 in eighths and is stored only for the complex types.
    const double im = static_cast<double>((n * 5 + seed) % 7) * 0.125 - 0.375;
    const bool complexType = t.type == MIRELO_C_32F || t.type == MIRELO_C_64F;
    t.set(index, Value(re, complexType ? im : 0.0));
    ++n;
  });
}

// Gives the C library's counterpart of each real unary operator. Any operator not named, IDENTITY
// and CONJ among them, returns x unchanged.
double applyUnary(mireloOperator_t op, double x) {
  switch (op) {
  case MIRELO_OP_SQRT: return std::sqrt(x);
  case MIRELO_OP_RELU: return x > 0 ? x : 0;
  case MIRELO_OP_RCP: return 1 / x;
  case MIRELO_OP_SIGMOID: return 1 / (1 + std::exp(-x));
  case MIRELO_OP_TANH: return std::tanh(x);
  case MIRELO_OP_EXP: return std::exp(x);
  case MIRELO_OP_LOG: return std::log(x);
  case MIRELO_OP_ABS: return std::fabs(x);
  case MIRELO_OP_NEG: return -x;
  case MIRELO_OP_SIN: return std::sin(x);
  case MIRELO_OP_COS: return std::cos(x);
  case MIRELO_OP_TAN: return std::tan(x);
  case MIRELO_OP_SINH: return std::sinh(x);
  case MIRELO_OP_COSH: return std::cosh(x);
  case MIRELO_OP_ASIN: return std::asin(x);
  case MIRELO_OP_ACOS: return std::acos(x);
  case MIRELO_OP_ATAN: return std::atan(x);
  case MIRELO_OP_ASINH: return std::asinh(x);
  case MIRELO_OP_ACOSH: return std::acosh(x);
  case MIRELO_OP_ATANH: return std::atanh(x);
  case MIRELO_OP_CEIL: return std::ceil(x);
  case MIRELO_OP_FLOOR: return std::floor(x);
  default: return x;
  }
}

Value applyUnary(mireloOperator_t op, Value x) {
  // CONJ is applied before the imaginary test, so it acts on complex data too.
  if (op == MIRELO_OP_CONJ)
    return std::conj(x);
  if (x.imag() != 0.0)
    return x; // complex data run identity and conjugation only
  return applyUnary(op, x.real());
}

// MAX and MIN compare real parts and return b on a tie, so of +0 and −0 the second operand wins.
// Every operator not named, ADD among them, adds.
Value applyBinary(mireloOperator_t op, Value a, Value b) {
  switch (op) {
  case MIRELO_OP_MUL: return a * b;
  case MIRELO_OP_MAX: return a.real() > b.real() ? a : b;
  case MIRELO_OP_MIN: return a.real() < b.real() ? a : b;
  default: return a + b;
  }
}

// An element by its modes' labels, e.g. "(m=2, n=0)": the label shows
// which mode a fault swapped or dropped, which an offset would hide.
std::string elementText(const Labels& labels, const Index& index) {
  // A rank-0 tensor has no labels to show.
  if (labels.empty())
    return "the only element";
  std::ostringstream text;
  for (size_t m = 0; m < labels.size(); ++m)
    text << (m == 0 ? "(" : ", ") << static_cast<char>(labels[m]) << "=" << index.at(labels[m]);
  text << ")";
  return text.str();
}

// A value of `type` with every digit that tells two of them apart, so that
// a mismatch past the sixth digit does not print as two equal numbers;
// complex values as (real,imaginary).
std::string valueText(mireloDataType_t type, Value v) {
  std::ostringstream text;
  // max_digits10 digits are enough to tell any two values of the type apart. The 16-bit types use
  // float's count, which covers them.
  const bool wide = type == MIRELO_R_64F || type == MIRELO_C_64F;
  text.precision(wide ? std::numeric_limits<double>::max_digits10
                      : std::numeric_limits<float>::max_digits10);
  if (type == MIRELO_C_32F || type == MIRELO_C_64F)
    text << v;
  else
    text << v.real();
  return text.str();
}

// Relative bounds per element type, used as |got − expected| ≤ tolerance · (1 + |expected|). The
// 16-bit types get the widest; 64-bit and C_64F get the narrowest, through the default.
double toleranceOf(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_16F: return 4e-3;
  case MIRELO_R_16BF: return 3e-2;
  case MIRELO_R_32F:
  case MIRELO_C_32F: return 2e-6;
  default: return 1e-13;
  }
}

// Device copies of host tensors, freed at the end of the test.
class DeviceMemory {
public:
  ~DeviceMemory() {
    for (void* p : mBuffers)
      nuvFree(p);
  }
  // Copies the whole span, padding included, so the device buffer's gaps hold NaN as well.
  void* upload(const HostTensor& t) {
    void* p = allocate(t.byteSize());
    EXPECT_EQ(nuvMemcpy(p, t.bytes.data(), t.byteSize(), nuvMemcpyHostToDevice), nuvSuccess);
    return p;
  }
  // Records every pointer for freeing, even after a failed allocation.
  void* allocate(size_t bytes) {
    void* p = nullptr;
    EXPECT_EQ(nuvMalloc(&p, bytes), nuvSuccess);
    mBuffers.push_back(p);
    return p;
  }
  // Overwrites all of t's bytes, gaps included, so expectTensor can see writes into the padding.
  static void download(HostTensor& t, const void* p) {
    EXPECT_EQ(nuvMemcpy(t.bytes.data(), p, t.byteSize(), nuvMemcpyDeviceToHost), nuvSuccess);
  }

private:
  std::vector<void*> mBuffers;
};

// Scalars in the host layout of each compute type.
struct Scalar {
  // 16 bytes hold the widest scalar, a complex double, and the 3 extra bytes let it start at
  // offset 3.
  unsigned char bytes[16 + 3];
  // An odd address inside the buffer: the library must not assume alignment.
  const void* at() const { return bytes + 3; }
  // Zeroed first, then the value is written in the compute type's layout. For example, 2.0 under
  // COMPUTE_DESC_16F takes 2 bytes of half; under COMPUTE_DESC_32F, the default for any type not
  // named, it takes 4 bytes of float.
  Scalar(Value v, mireloComputeDescriptor_t compute) {
    std::memset(bytes, 0, sizeof(bytes));
    switch (compute) {
    case MIRELO_COMPUTE_DESC_64F: encode(MIRELO_R_64F, v, bytes + 3); break;
    case MIRELO_COMPUTE_DESC_16F: encode(MIRELO_R_16F, v, bytes + 3); break;
    case MIRELO_COMPUTE_DESC_16BF: encode(MIRELO_R_16BF, v, bytes + 3); break;
    case MIRELO_COMPUTE_DESC_C32F: encode(MIRELO_C_32F, v, bytes + 3); break;
    case MIRELO_COMPUTE_DESC_C64F: encode(MIRELO_C_64F, v, bytes + 3); break;
    default: encode(MIRELO_R_32F, v, bytes + 3); break;
    }
  }
};

class EngineTest : public testing::Test {
protected:
  // ASSERT in SetUp stops the test when no handle is made.
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }
  // Destroys plans before the operation descriptors and the handle last. Tensor descriptors need
  // no list, since each TempDescriptor frees its own.
  void TearDown() override {
    for (mireloPlan_t p : mPlans)
      mireloDestroyPlan(p);
    for (mireloOperationDescriptor_t o : mOps)
      mireloDestroyOperationDescriptor(o);
    mireloDestroy(mHandle);
  }

  // A tensor descriptor that is destroyed again right away: operation
  // descriptors must keep their own copy.
  struct TempDescriptor {
    mireloTensorDescriptor_t desc = nullptr;
    // Runs at the end of the block that made it, which is before any plan exists.
    ~TempDescriptor() { mireloDestroyTensorDescriptor(desc); }
  };
  // Describes t with its own strides, so the library sees the gaps and must skip them.
  void describe(const HostTensor& t, TempDescriptor& out) {
    ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &out.desc,
                                           static_cast<uint32_t>(t.labels.size()),
                                           t.extents.data(), t.strides.data(), t.type, 0),
              MIRELO_STATUS_SUCCESS);
  }

  // Records op for TearDown and passes it through, so a creation call can be wrapped in place.
  mireloOperationDescriptor_t keep(mireloOperationDescriptor_t op) {
    if (op != nullptr)
      mOps.push_back(op);
    return op;
  }

  // Plans `op` under `limit` (estimate when UINT64_MAX) and returns the plan
  // and its workspace need.
  mireloPlan_t plan(mireloOperationDescriptor_t op, uint64_t* workspace = nullptr,
                    uint64_t limit = UINT64_MAX) {
    mireloPlanPreference_t pref = nullptr;
    EXPECT_EQ(mireloCreatePlanPreference(mHandle, &pref, MIRELO_ALGO_DEFAULT,
                                         MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
    // The default limit asks for the estimate first and plans under it. Any explicit limit, 0
    // among them, is passed on as given.
    if (limit == UINT64_MAX) {
      limit = 0;
      EXPECT_EQ(mireloEstimateWorkspaceSize(mHandle, op, pref, MIRELO_WORKSPACE_DEFAULT, &limit),
                MIRELO_STATUS_SUCCESS);
    }
    mireloPlan_t p = nullptr;
    EXPECT_EQ(mireloCreatePlan(mHandle, &p, op, pref, limit), MIRELO_STATUS_SUCCESS);
    mireloDestroyPlanPreference(pref);
    // need stays 0 when no plan was made, so the check below still holds.
    uint64_t need = 0;
    if (p != nullptr) {
      mPlans.push_back(p);
      // The plan reports its own workspace need, which must fit in the limit it was made under.
      EXPECT_EQ(mireloPlanGetAttribute(mHandle, p, MIRELO_PLAN_REQUIRED_WORKSPACE, &need,
                                       sizeof(need)),
                MIRELO_STATUS_SUCCESS);
    }
    EXPECT_LE(need, limit);
    if (workspace != nullptr)
      *workspace = need;
    return p;
  }

  // Every addressed element of `got` against `expected`, a mismatch named
  // by its modes, with both values and the number of elements that differ;
  // every padding element of `got` still NaN.
  static void expectTensor(const HostTensor& got, const HostTensor& expected, double tolerance) {
    // One flag per span element; the addressed ones are marked during the comparison, and the rest
    // are padding.
    std::vector<bool> addressed(static_cast<size_t>(got.span()), false);
    size_t elements = 0, mismatches = 0;
    std::string firstMismatch;
    forEachIndex(got.labels, extentsOf({&got}), [&](const Index& index) {
      addressed[got.offset(index)] = true;
      ++elements;
      const Value g = got.get(index), e = expected.get(index);
      // An infinity matches only itself: the relative bound would let any
      // value pass.
      const bool finite = std::isfinite(e.real()) && std::isfinite(e.imag());
      // For example, with tolerance 2e-6 and an expected 3, any value within 8e-6 of 3 matches.
      const bool match =
          finite ? std::abs(g - e) <= tolerance * (1.0 + std::abs(e)) : g == e;
      // Every mismatch is counted, but only the first one's text is kept.
      if (!match && mismatches++ == 0)
        firstMismatch = elementText(got.labels, index) + ": got " + valueText(got.type, g) +
                        ", expected " + valueText(got.type, e);
    });
    if (mismatches > 0) {
      ADD_FAILURE() << "first mismatch at " << firstMismatch << " (" << mismatches << " of "
                    << elements << " elements differ)";
    }
    // The padding check reads the real part only and stops the test at the first gap that was
    // written.
    const size_t size = elementBytes(got.type);
    for (int64_t i = 0; i < got.span(); ++i) {
      if (!addressed[i]) {
        const Value written = decode(got.type, &got.bytes[i * size]);
        ASSERT_TRUE(std::isnan(written.real()))
            << "padding element at offset " << i << " was written: it holds "
            << valueText(got.type, written);
      }
    }
  }

  mireloHandle_t mHandle = nullptr;
  std::vector<mireloOperationDescriptor_t> mOps;
  std::vector<mireloPlan_t> mPlans;
};

// --- Contractions -------------------------------------------------------------

struct ContractionCase {
  const char* name;
  mireloDataType_t type;
  mireloComputeDescriptor_t compute;
  // Mode labels of A, B and D; C takes D's labels unless cOrder gives others.
  Labels a, b, d;
  // The unary operators applied to A, B and C before they are combined.
  mireloOperator_t opA, opB, opC;
  Value alpha, beta;
  // Without C, the descriptor, its labels, beta and C's data all go as null.
  bool withC;
  bool inPlace; // C and D one buffer
  // Padding of A, C and D. B always has 1.
  int64_t padding;
  // C's modes in another order than D's, so that C addresses D's elements
  // through other strides; empty: D's order.
  Labels cOrder = {};
};

// The case's name, its types and its operators by name: the trace of every
// failure in the case.
void PrintTo(const ContractionCase& c, std::ostream* os) {
  *os << c.name << ": " << PrintToString(c.type) << " in " << PrintToString(c.compute)
      << ", opA " << PrintToString(c.opA) << ", opB " << PrintToString(c.opB) << ", opC "
      << PrintToString(c.opC);
}

// d comes by value, so the copy keeps D's layout and NaN gaps and has every addressed element
// written.
HostTensor contractionReference(const ContractionCase& c, const HostTensor& a,
                                const HostTensor& b, const HostTensor& cIn, HostTensor d) {
  const auto extents = extentsOf({&a, &b, &d});
  // The contracted modes are every label of A, B or D that D lacks. The extent map comes from all
  // three tensors, so A's and B's modes are both present.
  Labels contracted;
  for (const auto& [label, extent] : extents)
    if (std::find(d.labels.begin(), d.labels.end(), label) == d.labels.end())
      contracted.push_back(label);
  forEachIndex(d.labels, extents, [&](const Index& out) {
    Value sum = 0;
    // The inner loop is seeded with out, so each inner index already carries the output labels.
    forEachIndex(contracted, extents, [&](const Index& inner) {
      Index full = out;
      full.insert(inner.begin(), inner.end());
      sum += applyUnary(c.opA, a.get(full)) * applyUnary(c.opB, b.get(full));
    }, out);
    // Alpha 0 makes the contracted term exactly 0, whatever A and B hold.
    Value result = c.alpha == Value(0) ? Value(0) : c.alpha * sum;
    // Beta 0 skips C, so a NaN-filled C adds nothing to D. A purely imaginary beta is not
    // Value(0), so it keeps C.
    if (c.withC && c.beta != Value(0))
      result += c.beta * applyUnary(c.opC, cIn.get(out));
    d.set(out, result);
  });
  return d;
}

class ContractionTest : public EngineTest,
                        public testing::WithParamInterface<ContractionCase> {};

TEST_P(ContractionTest, MatchesNestedLoops) {
  const ContractionCase& c = GetParam();
  // The trace carries the case's types and operators into every failure message.
  SCOPED_TRACE(PrintToString(c));
  // Extents by label: distinct, so a swapped mode shows.
  const std::map<int32_t, int64_t> sizes = {{'m', 5}, {'n', 4}, {'k', 3}, {'l', 2}, {'b', 3}};
  auto extentsFor = [&](const Labels& labels) {
    Extents e;
    for (int32_t l : labels)
      e.push_back(sizes.at(l));
    return e;
  };
  // C uses cOrder when one is given, so its strides differ from D's.
  const Labels cLabels = c.cOrder.empty() ? c.d : c.cOrder;
  HostTensor a(c.type, c.a, extentsFor(c.a), c.padding);
  // B always has padding 1, whatever the case gives.
  HostTensor b(c.type, c.b, extentsFor(c.b), 1);
  HostTensor cIn(c.type, cLabels, extentsFor(cLabels), c.padding);
  HostTensor d(c.type, c.d, extentsFor(c.d), c.padding);
  // Alpha 0 must never read A, beta 0 never C: their elements then stay
  // NaN, which would show in D.
  if (c.alpha != Value(0))
    fill(a, 1);
  fill(b, 2);
  if (c.beta != Value(0))
    fill(cIn, 3);
  // The reference is built on the host before any device work, with the NaN of an unfilled A or C
  // left in place.
  const HostTensor expected = contractionReference(c, a, b, cIn, d);

  mireloOperationDescriptor_t op = nullptr;
  {
    // All four descriptors are destroyed when this block ends, before the plan is made.
    TempDescriptor da, db, dc, dd;
    describe(a, da);
    describe(b, db);
    describe(cIn, dc);
    describe(d, dd);
    const Labels aLabels = c.a, bLabels = c.b, dLabels = c.d;
    ASSERT_EQ(mireloCreateContraction(mHandle, &op, da.desc, aLabels.data(), c.opA, db.desc,
                                      bLabels.data(), c.opB, c.withC ? dc.desc : nullptr,
                                      c.withC ? cLabels.data() : nullptr, c.opC, dd.desc,
                                      dLabels.data(), c.compute),
              MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  uint64_t workspaceSize = 0;
  // plan() estimates the workspace, plans under it and returns the need, which every run then
  // passes.
  mireloPlan_t p = plan(op, &workspaceSize);
  ASSERT_NE(p, nullptr);

  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(b);
  void* dC = memory.upload(cIn);
  // In place, D is C's uploaded buffer; the result is read back in D's layout.
  void* dD = c.inPlace ? dC : memory.upload(d);
  const Scalar alpha(c.alpha, c.compute), beta(c.beta, c.compute);
  // Run twice: a plan may run many times.
  for (int run = 0; run < 2; ++run) {
    // An in-place run overwrites C, so a second run would start from another C; only the first is
    // checked.
    if (c.inPlace && run == 1)
      break;
    SCOPED_TRACE(run == 0 ? "first run of the plan" : "second run of the plan");
    ASSERT_EQ(mireloContract(mHandle, p, alpha.at(), dA, dB, c.withC ? beta.at() : nullptr,
                             c.withC ? dC : nullptr, dD, nullptr, workspaceSize, nullptr),
              MIRELO_STATUS_SUCCESS);
    // Waits for all device work before the copy back.
    ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
    // A copy of d, with its NaN gaps, receives the download, so any gap the library wrote shows.
    HostTensor got = d;
    DeviceMemory::download(got, dD);
    expectTensor(got, expected, toleranceOf(c.type));
  }
}

// Each row gives name, element and compute type, the labels of A, B and D, opA, opB, opC, alpha,
// beta, withC, inPlace, padding and optionally C's order. With m = 5, n = 4, k = 3, l = 2, b = 3,
// the first row contracts A (k, m) 3 x 5 with B (n, k) 4 x 3 into D (m, n) 5 x 4.
const ContractionCase kContractionCases[] = {
    // Permuted A (k before m), padded strides, RELU on negative data.
    {"F32PermutedPaddedRelu", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'k', 'm'}, {'n', 'k'},
     {'m', 'n'}, MIRELO_OP_RELU, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, 1.5, -0.5, true,
     false, 2},
    {"F32BetaZeroNeverReadsC", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'k'}, {'k', 'n'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_NEG, MIRELO_OP_IDENTITY, 2.0, 0.0, true, false, 1},
    {"F32InPlaceCIsD", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'k', 'l'}, {'l', 'n', 'k'},
     {'n', 'm'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_ABS, -1.0, 0.75, true, true,
     0},
    {"F64BatchedWithoutC", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'b', 'm', 'k'},
     {'k', 'b', 'n'}, {'m', 'n', 'b'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY,
     MIRELO_OP_IDENTITY, 0.5, 0.0, false, false, 1},
    {"F16In32F", MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F, {'m', 'k'}, {'n', 'k'}, {'m', 'n'},
     MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, 1.0, 1.0, true, false, 1},
    {"BF16In16BF", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_16BF, {'m', 'k'}, {'n', 'k'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, 1.0, -1.0, true,
     false, 1},
    {"C32ConjugatedB", MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, {'m', 'k'}, {'n', 'k'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_CONJ, MIRELO_OP_CONJ, Value(1.5, -0.75),
     Value(-0.5, 1.25), true, false, 1},
    {"C64", MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, {'k', 'm'}, {'k', 'n'}, {'n', 'm'},
     MIRELO_OP_CONJ, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, Value(0.25, 2.0), Value(1.0, -1.0),
     true, false, 2},
    // Alpha 0: D = beta * opC(C), or 0 without C; A holds only NaN.
    {"F32AlphaZeroNeverReadsA", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'k'}, {'k', 'n'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_NEG, 0.0, 1.25, true, false,
     1},
    {"C64AlphaZeroWithoutC", MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, {'k', 'm'}, {'n', 'k'},
     {'n', 'm'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, 0.0, 0.0, false,
     false, 1},
    // A purely imaginary scalar is no zero: a test for zero that looked at
    // the real part alone would drop A and B, or C, from D.
    {"C32AlphaImaginaryUnit", MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, {'m', 'k'}, {'k', 'n'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, Value(0.0, 1.0),
     Value(0.75, -0.5), true, false, 1},
    {"C32BetaImaginaryUnit", MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, {'k', 'm'}, {'n', 'k'},
     {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, Value(-1.25, 0.5),
     Value(0.0, 1.0), true, false, 1},
    {"C64AlphaImaginaryUnit", MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, {'k', 'm'}, {'k', 'n'},
     {'n', 'm'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, Value(0.0, 1.0),
     Value(-0.5, 0.25), true, false, 2},
    {"C64BetaImaginaryUnit", MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, {'m', 'k'}, {'n', 'k'},
     {'n', 'm'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, Value(0.5, 1.5),
     Value(0.0, 1.0), true, false, 2},
    // C in D's buffer, transposed against D: the contraction reads the C of
    // before the call, not elements it has already written.
    {"F32InPlaceCTransposedAgainstD", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'k'},
     {'k', 'n'}, {'m', 'n'}, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, 1.0,
     -1.5, true, true, 0, {'n', 'm'}},
};

// The name generator makes each case's name field its test name.
INSTANTIATE_TEST_SUITE_P(Engine, ContractionTest, testing::ValuesIn(kContractionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Trinary contraction ------------------------------------------------------

// E = alpha * sum of opA(A) B C over the modes E lacks + beta * opD(D), run
// in one pass (direct, no workspace) or staged: A * B into the workspace
// first, over the modes that C, D or E still need.
struct TrinaryCase {
  const char* name;
  // True plans under the estimated workspace; false plans under a limit of 0, which leaves only
  // the direct pass.
  bool staged;
  // Labels of A, B, C, D and E; D enters as beta · opD(D).
  Labels a, b, c, d, e;
  // The elements of the staged intermediate product (0 when direct).
  uint64_t intermediateElements;
  mireloDataType_t type = MIRELO_R_32F;
  mireloComputeDescriptor_t compute = MIRELO_COMPUTE_DESC_32F;
  // Defaults for the real cases; the complex cases override the types, scalars and operators.
  Value alpha = 1.5, beta = -2.0;
  mireloOperator_t opA = MIRELO_OP_RELU, opD = MIRELO_OP_NEG;
};

void PrintTo(const TrinaryCase& c, std::ostream* os) {
  *os << c.name << ": " << PrintToString(c.type) << " in " << PrintToString(c.compute)
      << ", opA " << PrintToString(c.opA) << ", opD " << PrintToString(c.opD);
}

class TrinaryContractionTest : public EngineTest,
                               public testing::WithParamInterface<TrinaryCase> {};

TEST_P(TrinaryContractionTest, StagedAndDirectMatchNestedLoops) {
  const TrinaryCase& c = GetParam();
  SCOPED_TRACE(PrintToString(c));
  const auto t = c.type;
  // Distinct extents by label, so a swapped mode shows.
  const std::map<int32_t, int64_t> sizes = {{'k', 3}, {'m', 4}, {'n', 2}, {'s', 5}, {'b', 3}};
  auto make = [&](const Labels& labels, int64_t padding) {
    Extents e;
    for (int32_t l : labels)
      e.push_back(sizes.at(l));
    return HostTensor(t, labels, e, padding);
  };
  // Paddings differ by operand (B has none, C has two), so each operand has its own strides.
  HostTensor a = make(c.a, 1), b = make(c.b, 0), cc = make(c.c, 2), d = make(c.d, 1),
             e = make(c.e, 1);
  fill(a, 1);
  fill(b, 2);
  fill(cc, 3);
  fill(d, 4);
  const Value alpha = c.alpha, beta = c.beta;
  // The modes summed over: those of A, B or C that E lacks.
  Labels contracted;
  // Goes over every label in sizes and keeps those found in A, B or C but not in E. For example, E
  // (s, m) from A (k, m), B (n, k) and C (s, n) sums over k and n.
  for (const auto& [label, extent] : sizes) {
    auto has = [label = label](const Labels& l) {
      return std::find(l.begin(), l.end(), label) != l.end();
    };
    if (!has(c.e) && (has(c.a) || has(c.b) || has(c.c)))
      contracted.push_back(label);
  }
  HostTensor expected = e;
  forEachIndex(e.labels, sizes, [&](const Index& out) {
    Value sum = 0;
    forEachIndex(contracted, sizes, [&](const Index& inner) {
      Index full = out;
      full.insert(inner.begin(), inner.end());
      // B and C enter without an operator, matching the IDENTITY passed for them below.
      sum += applyUnary(c.opA, a.get(full)) * b.get(full) * cc.get(full);
    }, out);
    // No zero test is needed: alpha and beta are nonzero in every case, purely imaginary ones
    // included.
    expected.set(out, alpha * sum + beta * applyUnary(c.opD, d.get(out)));
  });

  mireloOperationDescriptor_t op = nullptr;
  {
    TempDescriptor da, db, dc, dd, de;
    describe(a, da);
    describe(b, db);
    describe(cc, dc);
    describe(d, dd);
    describe(e, de);
    ASSERT_EQ(mireloCreateContractionTrinary(
                  mHandle, &op, da.desc, a.labels.data(), c.opA, db.desc,
                  b.labels.data(), MIRELO_OP_IDENTITY, dc.desc, cc.labels.data(),
                  MIRELO_OP_IDENTITY, dd.desc, d.labels.data(), c.opD, de.desc,
                  e.labels.data(), c.compute),
              MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  uint64_t workspaceSize = 0;
  // Staged cases plan under the estimate; direct ones plan under 0.
  mireloPlan_t p = plan(op, &workspaceSize, c.staged ? UINT64_MAX : 0);
  ASSERT_NE(p, nullptr);
  // The intermediate product in the element type, each of its modes once.
  EXPECT_EQ(workspaceSize, elementBytes(t) * c.intermediateElements);

  DeviceMemory memory;
  void* ws = nullptr;
  // Direct plans need no workspace, so ws stays null and no buffer is made.
  if (workspaceSize > 0) {
    // One guard byte after the workspace: nothing may be written past it.
    ws = memory.allocate(workspaceSize + 1);
    // 0xFF fills the workspace and the byte after it; only that last byte is checked afterwards.
    ASSERT_EQ(nuvMemset(ws, 0xFF, workspaceSize + 1), nuvSuccess);
  }
  void* dE = memory.upload(e);
  const Scalar sa(alpha, c.compute), sb(beta, c.compute);
  ASSERT_EQ(mireloContractTrinary(mHandle, p, sa.at(), memory.upload(a), memory.upload(b),
                                  memory.upload(cc), sb.at(), memory.upload(d), dE, ws,
                                  workspaceSize, nullptr),
            MIRELO_STATUS_SUCCESS);
  HostTensor got = e;
  DeviceMemory::download(got, dE);
  // The bound is at most 1e-6, tighter than float's own 2e-6; the 64-bit case keeps 1e-13.
  expectTensor(got, expected, std::min(1e-6, toleranceOf(t)));
  if (ws != nullptr) {
    unsigned char guard = 0;
    ASSERT_EQ(nuvMemcpy(&guard, static_cast<unsigned char*>(ws) + workspaceSize, 1,
                        nuvMemcpyDeviceToHost),
              nuvSuccess);
    // The guard byte must still be 0xFF: nothing was written past the workspace's end.
    EXPECT_EQ(guard, 0xFF);
  }
}

// E[s,m] from A[k,m] B[n,k] C[s,n]: the intermediate is (m, n). With a batch
// label b in A, B, D and E the intermediate is (b, m, n): b once, though both
// A and B have it.
const TrinaryCase kTrinaryCases[] = {
    {"Direct", false, {'k', 'm'}, {'n', 'k'}, {'s', 'n'}, {'m', 's'}, {'s', 'm'}, 0},
    {"Staged", true, {'k', 'm'}, {'n', 'k'}, {'s', 'n'}, {'m', 's'}, {'s', 'm'}, 4 * 2},
    {"DirectBatchInAAndB", false, {'b', 'm', 'k'}, {'b', 'k', 'n'}, {'n', 's'},
     {'b', 'm', 's'}, {'b', 'm', 's'}, 0},
    {"StagedBatchInAAndB", true, {'b', 'm', 'k'}, {'b', 'k', 'n'}, {'n', 's'},
     {'b', 'm', 's'}, {'b', 'm', 's'}, 3 * 4 * 2},
    // A purely imaginary scalar is not zero: a test of the real part alone
    // would drop the product, or D, from E.
    {"StagedC32AlphaImaginaryUnit", true, {'k', 'm'}, {'n', 'k'}, {'s', 'n'}, {'m', 's'},
     {'s', 'm'}, 4 * 2, MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, Value(0.0, 1.0),
     Value(0.5, -0.25), MIRELO_OP_CONJ, MIRELO_OP_IDENTITY},
    {"DirectC64AlphaImaginaryUnit", false, {'k', 'm'}, {'n', 'k'}, {'s', 'n'}, {'m', 's'},
     {'s', 'm'}, 0, MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, Value(0.0, 1.0),
     Value(-0.75, 0.5), MIRELO_OP_CONJ, MIRELO_OP_CONJ},
    {"StagedC64BetaImaginaryUnit", true, {'k', 'm'}, {'n', 'k'}, {'s', 'n'}, {'m', 's'},
     {'s', 'm'}, 4 * 2, MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, Value(1.25, -0.5),
     Value(0.0, 1.0), MIRELO_OP_IDENTITY, MIRELO_OP_CONJ},
};

INSTANTIATE_TEST_SUITE_P(Engine, TrinaryContractionTest, testing::ValuesIn(kTrinaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Elementwise kinds --------------------------------------------------------

enum class Kind { Permute, Binary, Trinary };

struct ElementwiseCase {
  const char* name;
  Kind kind;
  mireloDataType_t type;
  mireloComputeDescriptor_t compute;
  Labels a, b, c, d; // b only for trinary; c for binary and trinary
  // first joins A with C in the binary kind, and A with B in the trinary kind. second joins that
  // result with C, and only in the trinary kind.
  mireloOperator_t opA, opB, opC, first, second;
  // beta scales B and gamma scales C; a kind ignores the scalars of operands it lacks.
  Value alpha, beta, gamma;
  // A lies at the start of D's buffer, at D's first elements.
  bool aInOutput = false;
};

// Only the operators the kind of operation takes, under their own names.
void PrintTo(const ElementwiseCase& c, std::ostream* os) {
  *os << c.name << ": " << PrintToString(c.type) << " in " << PrintToString(c.compute)
      << ", opA " << PrintToString(c.opA);
  // Permute has only opA, which has already been printed.
  switch (c.kind) {
  case Kind::Permute:
    break;
  case Kind::Binary:
    *os << ", opC " << PrintToString(c.opC) << ", opAC " << PrintToString(c.first);
    break;
  case Kind::Trinary:
    *os << ", opB " << PrintToString(c.opB) << ", opC " << PrintToString(c.opC) << ", opAB "
        << PrintToString(c.first) << ", opABC " << PrintToString(c.second);
    break;
  }
}

class ElementwiseTest : public EngineTest,
                        public testing::WithParamInterface<ElementwiseCase> {};

TEST_P(ElementwiseTest, MatchesNestedLoops) {
  const ElementwiseCase& c = GetParam();
  SCOPED_TRACE(PrintToString(c));
  // Distinct extents by label, so a swapped mode shows.
  const std::map<int32_t, int64_t> sizes = {{'m', 5}, {'n', 3}, {'k', 4}, {'h', 2}};
  auto make = [&](const Labels& labels, int64_t padding) {
    Extents e;
    for (int32_t l : labels)
      e.push_back(sizes.at(l));
    return HostTensor(c.type, labels, e, padding);
  };
  // True for both binary and trinary, since both join C.
  const bool binary = c.kind != Kind::Permute;
  const bool trinary = c.kind == Kind::Trinary;
  // Paddings of 1, 2, 0 and 1 give each operand different strides. An operand whose labels are
  // empty becomes a rank-0 tensor of one element.
  HostTensor a = make(c.a, 1), b = make(c.b, 2), cc = make(c.c, 0), d = make(c.d, 1);
  fill(a, 1);
  fill(b, 2);
  fill(cc, 3);
  // A's bytes go to the start of D, so A's element (m) lands where D's (m, n = 0) lies; both have
  // stride 1 for m.
  if (c.aInOutput) {
    ASSERT_LE(a.byteSize(), d.byteSize());
    std::copy(a.bytes.begin(), a.bytes.end(), d.bytes.begin());
  }
  // The expected copy starts from D as uploaded, with its gaps and any copied A.
  HostTensor expected = d;
  forEachIndex(d.labels, sizes, [&](const Index& out) {
    // a.get reads with A's own labels only, so A broadcasts over the labels of D it lacks.
    Value r = c.alpha * applyUnary(c.opA, a.get(out));
    // Trinary: r = first(alpha·opA(A), beta·opB(B)), then second with gamma·opC(C). Binary: r =
    // first(alpha·opA(A), gamma·opC(C)).
    if (trinary)
      r = applyBinary(c.first, r, c.beta * applyUnary(c.opB, b.get(out)));
    if (binary)
      r = applyBinary(trinary ? c.second : c.first, r, c.gamma * applyUnary(c.opC, cc.get(out)));
    expected.set(out, r);
  });

  mireloOperationDescriptor_t op = nullptr;
  {
    TempDescriptor da, db, dc, dd;
    describe(a, da);
    describe(b, db);
    describe(cc, dc);
    describe(d, dd);
    mireloStatus_t status;
    // Descriptors for operands a kind does not take are still made, and are left unused.
    if (c.kind == Kind::Permute)
      status = mireloCreatePermutation(mHandle, &op, da.desc, c.a.data(), c.opA, dd.desc,
                                       c.d.data(), c.compute);
    else if (!trinary)
      status = mireloCreateElementwiseBinary(mHandle, &op, da.desc, c.a.data(), c.opA, dc.desc,
                                             c.c.data(), c.opC, dd.desc, c.d.data(), c.first,
                                             c.compute);
    else
      status = mireloCreateElementwiseTrinary(mHandle, &op, da.desc, c.a.data(), c.opA, db.desc,
                                              c.b.data(), c.opB, dc.desc, c.c.data(), c.opC,
                                              dd.desc, c.d.data(), c.first, c.second, c.compute);
    ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  mireloPlan_t p = plan(op);
  ASSERT_NE(p, nullptr);

  DeviceMemory memory;
  void* dB = memory.upload(b);
  void* dC = memory.upload(cc);
  void* dD = memory.upload(d);
  // With aInOutput, A's pointer is D's buffer, whose start holds A's values from the copy above.
  void* dA = c.aInOutput ? dD : memory.upload(a);
  const Scalar alpha(c.alpha, c.compute), beta(c.beta, c.compute), gamma(c.gamma, c.compute);
  mireloStatus_t status;
  // Permute takes only alpha, and binary has no beta.
  if (c.kind == Kind::Permute)
    status = mireloPermute(mHandle, p, alpha.at(), dA, dD, nullptr);
  else if (!trinary)
    status = mireloElementwiseBinaryExecute(mHandle, p, alpha.at(), dA, gamma.at(), dC, dD,
                                            nullptr);
  else
    status = mireloElementwiseTrinaryExecute(mHandle, p, alpha.at(), dA, beta.at(), dB,
                                             gamma.at(), dC, dD, nullptr);
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
  HostTensor got = d;
  DeviceMemory::download(got, dD);
  expectTensor(got, expected, toleranceOf(c.type));
}

constexpr auto kId = MIRELO_OP_IDENTITY;
constexpr auto kAdd = MIRELO_OP_ADD;
// Each row gives name, kind, element and compute type, labels of A, B, C and D, opA, opB, opC,
// first, second, alpha, beta, gamma and optionally aInOutput, with m = 5, n = 3, k = 4, h = 2. For
// example, PermuteBroadcastF64 writes −0.5·|A(n)| into every m of D (m, n).
const ElementwiseCase kElementwiseCases[] = {
    {"PermuteRank3NegF32", Kind::Permute, MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F,
     {'m', 'n', 'k'}, {}, {}, {'k', 'm', 'n'}, MIRELO_OP_NEG, kId, kId, kId, kId, 2.0, 0, 0},
    {"PermuteBroadcastF64", Kind::Permute, MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F,
     {'n'}, {}, {}, {'m', 'n'}, MIRELO_OP_ABS, kId, kId, kId, kId, -0.5, 0, 0},
    {"PermuteF16", Kind::Permute, MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F, {'m', 'n'}, {},
     {}, {'n', 'm'}, MIRELO_OP_RELU, kId, kId, kId, kId, 1.0, 0, 0},
    {"PermuteBF16", Kind::Permute, MIRELO_R_16BF, MIRELO_COMPUTE_DESC_16BF, {'m', 'n'},
     {}, {}, {'n', 'm'}, kId, kId, kId, kId, kId, 3.0, 0, 0},
    // Alpha is a half in the 16F compute type: read as 4 bytes it would be
    // a tiny number, not 2.
    {"PermuteF16AlphaIn16F", Kind::Permute, MIRELO_R_16F, MIRELO_COMPUTE_DESC_16F, {'m', 'n'},
     {}, {}, {'n', 'm'}, kId, kId, kId, kId, kId, 2.0, 0, 0},
    // A in B's own buffer, broadcast along n: every column comes from A as
    // it was before the call, not from the column written first.
    {"PermuteBroadcastInPlace", Kind::Permute, MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m'},
     {}, {}, {'m', 'n'}, kId, kId, kId, kId, kId, 2.0, 0, 0, true},
    {"BinaryAddBroadcastC", Kind::Binary, MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F,
     {'m', 'n'}, {}, {'n'}, {'n', 'm'}, MIRELO_OP_RELU, kId, MIRELO_OP_NEG, kAdd, kId, 1.5, 0,
     -2.0},
    {"BinaryMul", Kind::Binary, MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F,
     {'m', 'n', 'k'}, {}, {'k', 'n', 'm'}, {'m', 'n', 'k'}, kId, kId, MIRELO_OP_ABS,
     MIRELO_OP_MUL, kId, 0.5, 0, 3.0},
    {"BinaryMax", Kind::Binary, MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F,
     {'m', 'n'}, {}, {'m', 'n'}, {'m', 'n'}, kId, kId, kId, MIRELO_OP_MAX, kId, 1.0, 0, -1.0},
    {"BinaryMinF16", Kind::Binary, MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F,
     {'m', 'n'}, {}, {'n', 'm'}, {'m', 'n'}, kId, kId, kId, MIRELO_OP_MIN, kId, -1.0, 0, 1.0},
    // Beta other than 1 and opAB != opABC: a library that ignored beta, or
    // applied the operators in the other order, differs.
    {"TrinaryMulThenAdd", Kind::Trinary, MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F,
     {'m', 'n'}, {'n', 'm'}, {'m', 'n'}, {'m', 'n'}, kId, MIRELO_OP_NEG, kId, MIRELO_OP_MUL,
     kAdd, 2.0, -3.0, 0.5},
    {"TrinaryMaxThenMinBroadcast", Kind::Trinary, MIRELO_R_64F,
     MIRELO_COMPUTE_DESC_64F, {'m', 'n', 'k'}, {'k'}, {'n', 'm'}, {'k', 'n', 'm'},
     MIRELO_OP_ABS, kId, MIRELO_OP_RELU, MIRELO_OP_MAX, MIRELO_OP_MIN, -1.0, 2.5, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Engine, ElementwiseTest, testing::ValuesIn(kElementwiseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every unary operator on a permutation against the C library, with data
// inside its domain: (0, 1) for all but ACOSH, which takes (1, 2).
class UnaryOperatorTest : public EngineTest,
                          public testing::WithParamInterface<mireloOperator_t> {};

TEST_P(UnaryOperatorTest, PermutationAppliesTheOperator) {
  const mireloOperator_t opA = GetParam();
  // A (m, n) 4 x 3 with padding 1 goes into B (n, m) 3 x 4.
  HostTensor a(MIRELO_R_64F, {'m', 'n'}, {4, 3}, 1), b(MIRELO_R_64F, {'n', 'm'}, {3, 4}, 0);
  // The 12 values run 0.05, 0.12, …, 0.82, inside (0, 1). ACOSH's base of 1 moves them to 1.05 …
  // 1.82.
  const double base = opA == MIRELO_OP_ACOSH ? 1.0 : 0.0;
  int64_t n = 0;
  forEachIndex(a.labels, extentsOf({&a}), [&](const Index& i) {
    a.set(i, base + 0.05 + 0.07 * static_cast<double>(n++));
  });
  HostTensor expected = b;
  forEachIndex(b.labels, extentsOf({&b}), [&](const Index& i) {
    // B's labels are A's in another order, so a.get(i) reads A at the same (m, n).
    expected.set(i, 2.0 * applyUnary(opA, a.get(i).real()));
  });
  mireloOperationDescriptor_t op = nullptr;
  {
    TempDescriptor da, db;
    describe(a, da);
    describe(b, db);
    ASSERT_EQ(mireloCreatePermutation(mHandle, &op, da.desc, a.labels.data(), opA, db.desc,
                                      b.labels.data(), MIRELO_COMPUTE_DESC_64F),
              MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  mireloPlan_t p = plan(op);
  ASSERT_NE(p, nullptr);
  DeviceMemory memory;
  void* dB = memory.upload(b);
  const Scalar alpha(2.0, MIRELO_COMPUTE_DESC_64F);
  ASSERT_EQ(mireloPermute(mHandle, p, alpha.at(), memory.upload(a), dB, nullptr),
            MIRELO_STATUS_SUCCESS);
  HostTensor got = b;
  DeviceMemory::download(got, dB);
  // A relative bound of 1e-15 asks the device results to agree with the C library's to about the
  // last bits of a double.
  expectTensor(got, expected, 1e-15);
}

// CONJ on real data is expected to leave the values unchanged, as applyUnary's default does.
INSTANTIATE_TEST_SUITE_P(
    Engine, UnaryOperatorTest,
    testing::Values(MIRELO_OP_IDENTITY, MIRELO_OP_SQRT, MIRELO_OP_RELU, MIRELO_OP_CONJ,
                    MIRELO_OP_RCP, MIRELO_OP_SIGMOID, MIRELO_OP_TANH, MIRELO_OP_EXP,
                    MIRELO_OP_LOG, MIRELO_OP_ABS, MIRELO_OP_NEG, MIRELO_OP_SIN, MIRELO_OP_COS,
                    MIRELO_OP_TAN, MIRELO_OP_SINH, MIRELO_OP_COSH, MIRELO_OP_ASIN,
                    MIRELO_OP_ACOS, MIRELO_OP_ATAN, MIRELO_OP_ASINH, MIRELO_OP_ACOSH,
                    MIRELO_OP_ATANH, MIRELO_OP_CEIL, MIRELO_OP_FLOOR),
    [](const auto& info) { return PrintToString(info.param); });

// --- Narrowing -----------------------------------------------------------------

// A sum computed in single precision and stored as a 16-bit element rounds
// to nearest, ties to even: x + y with both exact in the 16-bit type and
// their sum exactly halfway between two neighbours.
struct NarrowingCase {
  const char* name;
  mireloDataType_t type;
  float x, y;
  // The 16-bit pattern the sum must round to.
  uint16_t expectedBits;
};

void PrintTo(const NarrowingCase& c, std::ostream* os) {
  *os << c.name << ": " << PrintToString(c.type);
}

class NarrowingTest : public testing::TestWithParam<NarrowingCase> {};

TEST_P(NarrowingTest, SumRoundsToNearestEven) {
  const NarrowingCase& c = GetParam();
  mirelo_test::ApiObjects api;
  const int32_t modes[] = {'m', 'n'};
  // One 1 x 1 descriptor of the case's type serves as A, C and D.
  mireloTensorDescriptor_t t = api.tensor({1, 1}, {}, c.type);
  mireloOperationDescriptor_t op = nullptr;
  ASSERT_EQ(mireloCreateElementwiseBinary(api.handle, &op, t, modes, MIRELO_OP_IDENTITY, t,
                                          modes, MIRELO_OP_IDENTITY, t, modes, MIRELO_OP_ADD,
                                          MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  api.keep(op);
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(api.plan(op, plan, 0), MIRELO_STATUS_SUCCESS);
  uint16_t x = 0, y = 0;
  // The round trip checked below shows that x and y are exact, so any rounding comes only from the
  // sum.
  encode(c.type, c.x, reinterpret_cast<unsigned char*>(&x));
  encode(c.type, c.y, reinterpret_cast<unsigned char*>(&y));
  ASSERT_EQ(decode(c.type, reinterpret_cast<unsigned char*>(&x)), Value(c.x))
      << "x is not exact in the 16-bit type";
  ASSERT_EQ(decode(c.type, reinterpret_cast<unsigned char*>(&y)), Value(c.y))
      << "y is not exact in the 16-bit type";
  // D starts as 0xFFFF, so an unwritten result cannot pass as the expected bits.
  mirelo_test::DeviceBuffer<uint16_t> dX({x}), dY({y}), dD({0xFFFF});
  const float one = 1.0f;
  // alpha and gamma are 1 in float, matching the 32F compute type, so D = x + y rounded once into
  // the element type.
  ASSERT_EQ(mireloElementwiseBinaryExecute(api.handle, plan, &one, dX.ptr, &one, dY.ptr, dD.ptr,
                                           nullptr),
            MIRELO_STATUS_SUCCESS);
  const uint16_t got = dD.read()[0];
  EXPECT_EQ(got, c.expectedBits) << std::hex << "got 0x" << got << ", expected 0x"
                                 << c.expectedBits;
}

// bfloat16 keeps 7 fraction bits, half 10: near 1 their steps are 2^-7 and
// 2^-10. A tie below an odd neighbour rounds down to the even one, a tie
// below an even neighbour rounds up to it, on both signs.
const NarrowingCase kNarrowingCases[] = {
    {"BF16TieRoundsDownToEven", MIRELO_R_16BF, 1.0f, 0x1p-8f, 0x3F80},
    {"BF16TieRoundsUpToEven", MIRELO_R_16BF, 1.0f, 0x3p-8f, 0x3F82},
    {"BF16NegativeTieRoundsUpToEven", MIRELO_R_16BF, -1.0f, -0x3p-8f, 0xBF82},
    {"HalfTieRoundsDownToEven", MIRELO_R_16F, 1.0f, 0x1p-11f, 0x3C00},
    {"HalfTieRoundsUpToEven", MIRELO_R_16F, 1.0f, 0x3p-11f, 0x3C02},
    {"HalfNegativeTieRoundsUpToEven", MIRELO_R_16F, -1.0f, -0x3p-11f, 0xBC02},
};

// For example, bfloat16's 1 + 3·2^-8 lies halfway between 1 + 2^-7 (0x3F81, odd) and 1 + 2^-6
// (0x3F82, even), so it gives 0x3F82. Half's 1 + 2^-11 lies halfway between 0x3C00 and 0x3C01, so
// it gives 0x3C00.
INSTANTIATE_TEST_SUITE_P(Engine, NarrowingTest, testing::ValuesIn(kNarrowingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Reduction -----------------------------------------------------------------

struct ReductionCase {
  const char* name;
  mireloDataType_t type;
  mireloComputeDescriptor_t compute;
  Labels a, d;
  mireloOperator_t opA, opC, reduce;
  Value alpha, beta;
  // Without C, beta and C's data go as null.
  bool withC;
  // Every element of A holds this value; none: varied values, or with
  // alpha 0 NaN and infinities, which must not reach D.
  std::optional<double> aEverywhere = std::nullopt;
};

void PrintTo(const ReductionCase& c, std::ostream* os) {
  *os << c.name << ": " << PrintToString(c.type) << " in " << PrintToString(c.compute)
      << ", opA " << PrintToString(c.opA) << ", opC " << PrintToString(c.opC) << ", opReduce "
      << PrintToString(c.reduce);
}

class ReductionTest : public EngineTest, public testing::WithParamInterface<ReductionCase> {};

TEST_P(ReductionTest, MatchesNestedLoops) {
  const ReductionCase& c = GetParam();
  SCOPED_TRACE(PrintToString(c));
  const std::map<int32_t, int64_t> sizes = {{'m', 4}, {'n', 3}, {'k', 5}};
  auto make = [&](const Labels& labels, int64_t padding) {
    Extents e;
    for (int32_t l : labels)
      e.push_back(sizes.at(l));
    return HostTensor(c.type, labels, e, padding);
  };
  // C shares D's labels, but with padding 1 against D's 2, so C is read through other strides.
  HostTensor a = make(c.a, 1), cIn = make(c.d, 1), d = make(c.d, 2);
  if (c.aEverywhere) {
    forEachIndex(c.a, sizes, [&](const Index& i) { a.set(i, *c.aEverywhere); });
  } else if (c.alpha == Value(0)) {
    // Alpha 0 must never read A: NaN or an infinity would show in D.
    const double inf = std::numeric_limits<double>::infinity();
    // The three values repeat over A's elements, so every one occurs once A has three or more
    // elements.
    const double unreadable[] = {std::nan(""), inf, -inf};
    size_t n = 0;
    forEachIndex(c.a, sizes, [&](const Index& i) { a.set(i, unreadable[n++ % 3]); });
  } else {
    fill(a, 5);
  }
  fill(cIn, 6);
  Labels reduced;
  // The reduced modes are A's labels that D lacks; an empty D reduces everything.
  for (int32_t l : c.a)
    if (std::find(c.d.begin(), c.d.end(), l) == c.d.end())
      reduced.push_back(l);
  HostTensor expected = d;
  forEachIndex(c.d, sizes, [&](const Index& out) {
    // The start is 1 for MUL and 0 for ADD. For MAX and MIN the first element replaces it, so the
    // reference needs no identity of its own for them.
    Value acc = c.reduce == MIRELO_OP_MUL ? 1.0 : 0.0;
    bool first = true;
    forEachIndex(reduced, sizes, [&](const Index& inner) {
      Index full = out;
      full.insert(inner.begin(), inner.end());
      const Value x = applyUnary(c.opA, a.get(full));
      acc = (first && (c.reduce == MIRELO_OP_MAX || c.reduce == MIRELO_OP_MIN))
                ? x
                : applyBinary(c.reduce, acc, x);
      first = false;
    }, out);
    // Alpha 0 makes the reduced term exactly 0 for every operator.
    Value r = c.alpha == Value(0) ? Value(0) : c.alpha * acc;
    // C is added whenever it is present, beta 0 or not; it is always filled.
    if (c.withC)
      r += c.beta * applyUnary(c.opC, cIn.get(out));
    expected.set(out, r);
  });

  mireloOperationDescriptor_t op = nullptr;
  {
    TempDescriptor da, dc, dd;
    describe(a, da);
    describe(cIn, dc);
    describe(d, dd);
    ASSERT_EQ(mireloCreateReduction(mHandle, &op, da.desc, c.a.data(), c.opA,
                                    c.withC ? dc.desc : nullptr,
                                    c.withC ? c.d.data() : nullptr, c.opC, dd.desc,
                                    c.d.data(), c.reduce, c.compute),
              MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  mireloPlan_t p = plan(op);
  ASSERT_NE(p, nullptr);
  DeviceMemory memory;
  void* dD = memory.upload(d);
  const Scalar alpha(c.alpha, c.compute), beta(c.beta, c.compute);
  // No workspace, on the default stream.
  ASSERT_EQ(mireloReduce(mHandle, p, alpha.at(), memory.upload(a),
                         c.withC ? beta.at() : nullptr, c.withC ? memory.upload(cIn) : nullptr,
                         dD, nullptr, 0, nullptr),
            MIRELO_STATUS_SUCCESS);
  HostTensor got = d;
  DeviceMemory::download(got, dD);
  expectTensor(got, expected, toleranceOf(c.type));
}

// Each row gives name, types, A and D labels, opA, opC, reduce, alpha, beta, withC and optionally
// aEverywhere, with m = 4, n = 3, k = 5. For example, MaxOfMinusInfinitiesWithCF32 expects 1·(−∞)
// + 0.5·C = −∞ everywhere, and expectTensor demands an exact match for infinities.
const ReductionCase kReductionCases[] = {
    {"AddInnerMode", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'n', 'k'}, {'n', 'k'}, kId,
     kId, kAdd, 1.5, -0.5, true},
    {"MulMiddleModeNoC", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'m', 'n', 'k'}, {'k', 'm'},
     MIRELO_OP_NEG, kId, MIRELO_OP_MUL, 1.0, 0.0, false},
    {"MaxTwoModesRelu", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'n', 'k'}, {'n'},
     MIRELO_OP_NEG, MIRELO_OP_ABS, MIRELO_OP_MAX, 2.0, 1.0, true},
    {"MinToScalar", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'m', 'k'}, {}, kId, kId,
     MIRELO_OP_MIN, -1.0, 0.25, true},
    {"SameRankTransposedF16", MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F, {'m', 'n'}, {'n', 'm'},
     MIRELO_OP_RELU, kId, kAdd, 2.0, 1.0, true},
    // Scalars in the compute type: half-precision alpha and beta.
    {"AddF16ScalarsIn16F", MIRELO_R_16F, MIRELO_COMPUTE_DESC_16F, {'m', 'n', 'k'}, {'k', 'm'},
     kId, kId, kAdd, 2.0, -0.5, true},
    // Alpha 0, every operator, with and without C: D = beta * opC(C), or 0.
    {"AlphaZeroAddWithCF32", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'n', 'k'},
     {'n', 'k'}, kId, MIRELO_OP_NEG, kAdd, 0.0, -0.5, true},
    {"AlphaZeroAddWithoutCC64", MIRELO_C_64F, MIRELO_COMPUTE_DESC_C64F, {'m', 'n', 'k'}, {'k'},
     kId, kId, kAdd, 0.0, 0.0, false},
    {"AlphaZeroMulWithCC32", MIRELO_C_32F, MIRELO_COMPUTE_DESC_C32F, {'m', 'k'}, {'k'}, kId,
     MIRELO_OP_CONJ, MIRELO_OP_MUL, 0.0, Value(0.5, -1.0), true},
    {"AlphaZeroMulWithoutCF64", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'m', 'n', 'k'}, {'m'},
     kId, kId, MIRELO_OP_MUL, 0.0, 0.0, false},
    {"AlphaZeroMaxWithCF16", MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F, {'m', 'n', 'k'}, {'n'}, kId,
     MIRELO_OP_ABS, MIRELO_OP_MAX, 0.0, 2.0, true},
    {"AlphaZeroMaxWithoutCF32", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'n'}, {'m'}, kId,
     kId, MIRELO_OP_MAX, 0.0, 0.0, false},
    {"AlphaZeroMinWithCF64", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'m', 'k'}, {}, kId,
     MIRELO_OP_NEG, MIRELO_OP_MIN, 0.0, -1.5, true},
    {"AlphaZeroMinWithoutCBF16", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_16BF, {'m', 'n', 'k'},
     {'k', 'm'}, kId, kId, MIRELO_OP_MIN, 0.0, 0.0, false},
    // The identities of MAX and MIN are the infinities, not the largest
    // finite values: only infinities reduce to an infinity.
    {"MaxOfMinusInfinitiesWithCF32", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {'m', 'k'}, {'m'},
     kId, kId, MIRELO_OP_MAX, 1.0, 0.5, true, -std::numeric_limits<double>::infinity()},
    {"MinOfPlusInfinitiesF64", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {'m', 'n', 'k'}, {'n'},
     kId, kId, MIRELO_OP_MIN, 1.0, 0.0, false, std::numeric_limits<double>::infinity()},
};

INSTANTIATE_TEST_SUITE_P(Engine, ReductionTest, testing::ValuesIn(kReductionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Refusals --------------------------------------------------------------------

class EngineRefusalTest : public EngineTest {
protected:
  // A permutation of `rank` modes of extent 2 (or `extents`).
  mireloOperationDescriptor_t permutation(size_t rank, Extents extents = {},
                                          mireloDataType_t type = MIRELO_R_32F,
                                          bool transpose = true) {
    // Extents default to 2 for every mode.
    if (extents.empty())
      extents.assign(rank, 2);
    Labels in, out;
    // Labels are 'a', 'b', … in order.
    for (size_t i = 0; i < rank; ++i)
      in.push_back('a' + static_cast<int32_t>(i));
    out = in;
    Extents outExtents = extents;
    // Labels and extents are reversed together, so each label keeps its extent.
    if (transpose) {
      std::reverse(out.begin(), out.end());
      std::reverse(outExtents.begin(), outExtents.end());
    }
    TempDescriptor a, b;
    EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, &a.desc, static_cast<uint32_t>(rank),
                                           extents.data(), nullptr, type, 0),
              MIRELO_STATUS_SUCCESS);
    EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, &b.desc, static_cast<uint32_t>(rank),
                                           outExtents.data(), nullptr, type, 0),
              MIRELO_STATUS_SUCCESS);
    mireloOperationDescriptor_t op = nullptr;
    // Compute is 64F for R_64F and 32F for every other type.
    EXPECT_EQ(mireloCreatePermutation(mHandle, &op, a.desc, in.data(), MIRELO_OP_IDENTITY,
                                      b.desc, out.data(),
                                      type == MIRELO_R_64F ? MIRELO_COMPUTE_DESC_64F
                                                           : MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
    return keep(op);
  }

  // Plans without an estimate under a 1 MiB limit and records only successful plans. On failure
  // out is left as the library leaves it.
  mireloStatus_t tryPlan(mireloOperationDescriptor_t op, mireloPlan_t* out) {
    mireloPlanPreference_t pref = nullptr;
    EXPECT_EQ(mireloCreatePlanPreference(mHandle, &pref, MIRELO_ALGO_DEFAULT,
                                         MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
    const mireloStatus_t status = mireloCreatePlan(mHandle, out, op, pref, 1 << 20);
    mireloDestroyPlanPreference(pref);
    if (status == MIRELO_STATUS_SUCCESS)
      mPlans.push_back(*out);
    return status;
  }
};

TEST_F(EngineRefusalTest, PermutationRanksOutsideTwoToSixLeaveThePlanUnwritten) {
  // A non-null value the test can recognise; a refused plan must leave it as it is.
  const auto sentinel = reinterpret_cast<mireloPlan_t>(uintptr_t{0x40});
  for (size_t rank : {size_t{1}, size_t{2}, size_t{6}, size_t{7}}) {
    mireloPlan_t p = sentinel;
    // Ranks 1 and 7 lie outside the range, and 2 and 6 are its edges.
    const bool accepted = rank == 2 || rank == 6;
    EXPECT_EQ(tryPlan(permutation(rank), &p),
              accepted ? MIRELO_STATUS_SUCCESS : MIRELO_STATUS_NOT_SUPPORTED)
        << "rank " << rank;
    if (!accepted) {
      EXPECT_EQ(p, sentinel) << "rank " << rank;
    }
  }
}

// Planning a problem of gibibytes reads only its descriptors.
TEST_F(EngineRefusalTest, SpanLimitIsDecidedWithoutAllocating) {
  // Peak resident size before any planning.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  mireloPlan_t p = nullptr;
  // 2^31 bytes exactly: refused; one row less: planned.
  EXPECT_EQ(tryPlan(permutation(2, {32768, 16384}), &p), MIRELO_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(tryPlan(permutation(2, {32768, 16383}), &p), MIRELO_STATUS_SUCCESS);
  // 8-byte elements transposed: refused at 2^29 bytes, not in their order.
  EXPECT_EQ(tryPlan(permutation(2, {8192, 8192}, MIRELO_R_64F), &p),
            MIRELO_STATUS_NOT_SUPPORTED);
  // 8192 · 8191 · 8 bytes is just under 2^29 = 8192 · 8192 · 8.
  EXPECT_EQ(tryPlan(permutation(2, {8192, 8191}, MIRELO_R_64F), &p), MIRELO_STATUS_SUCCESS);
  // Untransposed, the same 2^29 bytes are planned.
  EXPECT_EQ(tryPlan(permutation(2, {8192, 8192}, MIRELO_R_64F, false), &p),
            MIRELO_STATUS_SUCCESS);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // The growth must stay under 64 · 1024 kilobytes, 64 MiB, far below the gibibytes an allocation
  // of the spans would take.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

TEST_F(EngineRefusalTest, ExecutionChecksItsArguments) {
  HostTensor a(MIRELO_R_32F, {'m', 'n'}, {3, 2}), b(MIRELO_R_32F, {'n', 'm'}, {2, 3});
  fill(a, 1);
  fill(b, 2);
  mireloPlan_t p = nullptr;
  // The plan turns a 3 x 2 A into a 2 x 3 B, matching the host tensors.
  ASSERT_EQ(tryPlan(permutation(2, {3, 2}), &p), MIRELO_STATUS_SUCCESS);
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(b);
  const float one = 1.0f;
  // A null handle or plan gives NOT_INITIALIZED; a null scalar or data pointer gives
  // INVALID_VALUE.
  EXPECT_EQ(mireloPermute(nullptr, p, &one, dA, dB, nullptr), MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPermute(mHandle, nullptr, &one, dA, dB, nullptr),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloPermute(mHandle, p, nullptr, dA, dB, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloPermute(mHandle, p, &one, nullptr, dB, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloPermute(mHandle, p, &one, dA, nullptr, nullptr), MIRELO_STATUS_INVALID_VALUE);
  // A permutation plan handed to another kind's execute call.
  EXPECT_EQ(mireloElementwiseBinaryExecute(mHandle, p, &one, dA, &one, dA, dB, nullptr),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloContract(mHandle, p, &one, dA, dA, &one, dA, dB, nullptr, 0, nullptr),
            MIRELO_STATUS_INVALID_VALUE);
  // After every refusal, B must hold its upload byte for byte.
  HostTensor unchanged = b;
  DeviceMemory::download(unchanged, dB);
  EXPECT_EQ(unchanged.bytes, b.bytes);
}

TEST_F(EngineRefusalTest, TooSmallWorkspaceWritesNothing) {
  const int64_t lens[] = {2, 3};
  TempDescriptor a, b, c, e;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &a.desc, 2, lens, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  // A (m, k) is 2 x 3, B (k, n) 3 x 3, C (n, p) 3 x 2 and E (m, p) 2 x 2; there is no D.
  const int32_t ma[] = {'m', 'k'}, mb[] = {'k', 'n'}, mc[] = {'n', 'p'}, me[] = {'m', 'p'};
  const int64_t lb[] = {3, 3}, lc[] = {3, 2}, le[] = {2, 2};
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &b.desc, 2, lb, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &c.desc, 2, lc, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &e.desc, 2, le, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  mireloOperationDescriptor_t op = nullptr;
  ASSERT_EQ(mireloCreateContractionTrinary(mHandle, &op, a.desc, ma, MIRELO_OP_IDENTITY, b.desc,
                                           mb, MIRELO_OP_IDENTITY, c.desc, mc,
                                           MIRELO_OP_IDENTITY, nullptr, nullptr,
                                           MIRELO_OP_IDENTITY, e.desc, me,
                                           MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  keep(op);
  uint64_t need = 0;
  mireloPlan_t p = plan(op, &need);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(need, 2u * 3 * 4); // A*B over (m, n)
  DeviceMemory memory;
  // One buffer of ones serves A (6 elements), B (9) and C (6).
  std::vector<float> data(9, 1.0f), out(4, -7.0f);
  // 36 bytes are 9 floats of 1, enough for B, the largest; A and C read the first 6.
  void* dIn = memory.allocate(36);
  // 16 bytes hold E's 4 floats, preset to −7.
  void* dE = memory.allocate(16);
  void* ws = memory.allocate(need);
  ASSERT_EQ(nuvMemcpy(dIn, data.data(), 36, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(dE, out.data(), 16, nuvMemcpyHostToDevice), nuvSuccess);
  const float one = 1.0f;
  // One byte short of the need.
  EXPECT_EQ(mireloContractTrinary(mHandle, p, &one, dIn, dIn, dIn, nullptr, nullptr, dE, ws,
                                  need - 1, nullptr),
            MIRELO_STATUS_INSUFFICIENT_WORKSPACE);
  // The full size, but no buffer.
  EXPECT_EQ(mireloContractTrinary(mHandle, p, &one, dIn, dIn, dIn, nullptr, nullptr, dE,
                                  nullptr, need, nullptr),
            MIRELO_STATUS_INSUFFICIENT_WORKSPACE);
  std::vector<float> got(4);
  ASSERT_EQ(nuvMemcpy(got.data(), dE, 16, nuvMemcpyDeviceToHost), nuvSuccess);
  // Neither refusal may touch E.
  EXPECT_EQ(got, out);
  // With enough workspace: 3 * 3 products of ones.
  EXPECT_EQ(mireloContractTrinary(mHandle, p, &one, dIn, dIn, dIn, nullptr, nullptr, dE, ws,
                                  need, nullptr),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(nuvMemcpy(got.data(), dE, 16, nuvMemcpyDeviceToHost), nuvSuccess);
  EXPECT_EQ(got, std::vector<float>(4, 9.0f));
}

TEST_F(EngineRefusalTest, CreationRefusesInconsistentOperands) {
  const int64_t lens23[] = {2, 3}, lens33[] = {3, 3};
  TempDescriptor a, b;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &a.desc, 2, lens23, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &b.desc, 2, lens33, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  const int32_t mn[] = {'m', 'n'}, nm[] = {'n', 'm'}, mm[] = {'m', 'm'}, mk[] = {'m', 'k'};
  // A recognisable non-null value that every refused creation must leave as it is.
  const auto sentinel = reinterpret_cast<mireloOperationDescriptor_t>(uintptr_t{0x50});
  mireloOperationDescriptor_t op = sentinel;
  // 'm' is 2 in A but 3 in B.
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, a.desc, mn, MIRELO_OP_IDENTITY, b.desc, nm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_INVALID_VALUE);
  // A label twice in one tensor.
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, b.desc, mm, MIRELO_OP_IDENTITY, b.desc, mm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_INVALID_VALUE);
  // An input mode the output lacks.
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, b.desc, mk, MIRELO_OP_IDENTITY, b.desc, nm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_INVALID_VALUE);
  // A reduction's output mode that A lacks, whether or not C has it:
  // nothing would compute its elements.
  const int64_t lens3[] = {3};
  // x is not in A's modes (m, k), so the reduction's output has no source.
  const int32_t x[] = {'x'};
  TempDescriptor v;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &v.desc, 1, lens3, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  for (bool withC : {true, false}) {
    const mireloStatus_t status = mireloCreateReduction(
        mHandle, &op, b.desc, mk, MIRELO_OP_IDENTITY, withC ? v.desc : nullptr,
        withC ? x : nullptr, MIRELO_OP_IDENTITY, v.desc, x, MIRELO_OP_ADD,
        MIRELO_COMPUTE_DESC_32F);
    // The library's text for the status is printed when the status differs.
    EXPECT_EQ(status, MIRELO_STATUS_INVALID_VALUE)
        << (withC ? "with" : "without") << " C: got " << mireloGetErrorString(status);
  }
  // Missing operand and missing modes.
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, nullptr, mn, MIRELO_OP_IDENTITY, b.desc, nm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, b.desc, nullptr, MIRELO_OP_IDENTITY, b.desc,
                                    nm, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_INVALID_VALUE);
  // Data type and compute type that do not go together.
  EXPECT_EQ(mireloCreatePermutation(mHandle, &op, b.desc, mn, MIRELO_OP_IDENTITY, b.desc, nm,
                                    MIRELO_COMPUTE_DESC_64F),
            MIRELO_STATUS_NOT_SUPPORTED);
  // A null handle comes before any operand check and gives NOT_INITIALIZED, as does a null output
  // pointer below.
  EXPECT_EQ(mireloCreatePermutation(nullptr, &op, b.desc, mn, MIRELO_OP_IDENTITY, b.desc, nm,
                                    MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloCreatePermutation(mHandle, nullptr, b.desc, mn, MIRELO_OP_IDENTITY, b.desc,
                                    nm, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_NOT_INITIALIZED);
  // No refused call wrote op.
  EXPECT_EQ(op, sentinel);
}

// The addend of a contraction is optional at execution as at creation:
// beta must be given when the descriptor has C, C's data only when beta is
// not 0 (it is never read then).
TEST_F(EngineRefusalTest, AddendNeedsBetaAndItsDataOnlyWhenRead) {
  HostTensor a(MIRELO_R_32F, {'m', 'k'}, {2, 3}), b(MIRELO_R_32F, {'k', 'n'}, {3, 2}),
      d(MIRELO_R_32F, {'m', 'n'}, {2, 2});
  fill(a, 1);
  fill(b, 2);
  mireloOperationDescriptor_t op = nullptr;
  {
    TempDescriptor da, db, dd;
    describe(a, da);
    describe(b, db);
    describe(d, dd);
    // D's descriptor and labels also serve as C, so the operation has C.
    ASSERT_EQ(mireloCreateContraction(mHandle, &op, da.desc, a.labels.data(), MIRELO_OP_IDENTITY,
                                      db.desc, b.labels.data(), MIRELO_OP_IDENTITY, dd.desc,
                                      d.labels.data(), MIRELO_OP_IDENTITY, dd.desc,
                                      d.labels.data(), MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
  }
  keep(op);
  mireloPlan_t p = plan(op);
  ASSERT_NE(p, nullptr);
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(b);
  void* dD = memory.upload(d);
  const float one = 1.0f, zero = 0.0f;
  // C's data is given but beta is null: refused.
  EXPECT_EQ(mireloContract(mHandle, p, &one, dA, dB, nullptr, dD, dD, nullptr, 0, nullptr),
            MIRELO_STATUS_INVALID_VALUE);
  // Beta is 1 but there is no C data: refused.
  EXPECT_EQ(mireloContract(mHandle, p, &one, dA, dB, &one, nullptr, dD, nullptr, 0, nullptr),
            MIRELO_STATUS_INVALID_VALUE);
  HostTensor untouched = d;
  DeviceMemory::download(untouched, dD);
  // Bytes are compared rather than values, since D holds NaN, which never compares equal.
  EXPECT_EQ(untouched.bytes, d.bytes);

  // Beta 0 with a null C succeeds, because C is not read.
  ASSERT_EQ(mireloContract(mHandle, p, &one, dA, dB, &zero, nullptr, dD, nullptr, 0, nullptr),
            MIRELO_STATUS_SUCCESS);
  HostTensor expected = d;
  // Extents from A and B give m, k and n; the inner loop sums over k alone.
  forEachIndex(d.labels, extentsOf({&a, &b}), [&](const Index& out) {
    Value sum = 0;
    forEachIndex({'k'}, extentsOf({&a}), [&](const Index& inner) {
      Index full = out;
      full.insert(inner.begin(), inner.end());
      sum += a.get(full) * b.get(full);
    }, out);
    expected.set(out, sum);
  });
  HostTensor got = d;
  DeviceMemory::download(got, dD);
  expectTensor(got, expected, 1e-6);
}

// MAX keeps its first operand only when it is strictly greater, MIN only
// when strictly smaller: on +0 against -0 the second operand wins, in both
// orders, and the sign of the zero written shows which one did.
TEST_F(EngineRefusalTest, MaxAndMinOnSignedZerosTakeTheSecondOperand) {
  const int64_t lens[] = {2};
  const int32_t modes[] = {'m'};
  TempDescriptor t;
  ASSERT_EQ(mireloCreateTensorDescriptor(mHandle, &t.desc, 1, lens, nullptr, MIRELO_R_32F, 0),
            MIRELO_STATUS_SUCCESS);
  DeviceMemory memory;
  // Element 0 pairs +0 with −0; element 1 pairs −0 with +0.
  const float first[] = {+0.0f, -0.0f}, second[] = {-0.0f, +0.0f};
  void* dA = memory.allocate(sizeof(first));
  void* dC = memory.allocate(sizeof(second));
  void* dD = memory.allocate(sizeof(first));
  ASSERT_EQ(nuvMemcpy(dA, first, sizeof(first), nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(dC, second, sizeof(second), nuvMemcpyHostToDevice), nuvSuccess);
  for (mireloOperator_t binary : {MIRELO_OP_MAX, MIRELO_OP_MIN}) {
    SCOPED_TRACE(PrintToString(binary));
    mireloOperationDescriptor_t op = nullptr;
    ASSERT_EQ(mireloCreateElementwiseBinary(mHandle, &op, t.desc, modes, MIRELO_OP_IDENTITY,
                                            t.desc, modes, MIRELO_OP_IDENTITY, t.desc, modes,
                                            binary, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
    keep(op);
    mireloPlan_t p = plan(op);
    ASSERT_NE(p, nullptr);
    const float one = 1.0f;
    ASSERT_EQ(mireloElementwiseBinaryExecute(mHandle, p, &one, dA, &one, dC, dD, nullptr),
              MIRELO_STATUS_SUCCESS);
    // Preset to 1, so a missed write fails.
    float got[2] = {1.0f, 1.0f};
    ASSERT_EQ(nuvMemcpy(got, dD, sizeof(got), nuvMemcpyDeviceToHost), nuvSuccess);
    // 0.0f also compares equal to −0, so the sign is checked on its own.
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_TRUE(std::signbit(got[0])) << "of +0 and -0, got +0";
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_FALSE(std::signbit(got[1])) << "of -0 and +0, got -0";
  }
}

// Objects may be released in any order that keeps the handle last: a plan
// outlives its operation descriptor and runs many times.
TEST_F(EngineRefusalTest, PlanOutlivesItsDescriptors) {
  mireloOperationDescriptor_t op = permutation(2, {3, 2});
  mireloPlan_t p = nullptr;
  ASSERT_EQ(tryPlan(op, &p), MIRELO_STATUS_SUCCESS);
  // Cleared so TearDown does not destroy op a second time after the explicit destroy.
  mOps.clear();
  ASSERT_EQ(mireloDestroyOperationDescriptor(op), MIRELO_STATUS_SUCCESS);
  // A second destroy of the same descriptor is refused with INVALID_VALUE.
  EXPECT_EQ(mireloDestroyOperationDescriptor(op), MIRELO_STATUS_INVALID_VALUE);
  // Labels 'a' and 'b' match the ones permutation() gave the descriptor.
  HostTensor a(MIRELO_R_32F, {'a', 'b'}, {3, 2}), b(MIRELO_R_32F, {'b', 'a'}, {2, 3});
  fill(a, 4);
  HostTensor expected = b;
  forEachIndex(b.labels, extentsOf({&b}), [&](const Index& i) { expected.set(i, a.get(i)); });
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(b);
  const float one = 1.0f;
  // Three runs of the same plan after its descriptor is gone.
  for (int run = 0; run < 3; ++run)
    ASSERT_EQ(mireloPermute(mHandle, p, &one, dA, dB, nullptr), MIRELO_STATUS_SUCCESS);
  HostTensor got = b;
  DeviceMemory::download(got, dB);
  // A tolerance of 0 means the copy must be exact.
  expectTensor(got, expected, 0.0);
}

} // namespace
