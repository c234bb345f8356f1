// Tests of the host reduction reference: its results against a plain loop,
// the problems it refuses, the exceptions it lets through, and its registry.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_types.hpp"
#include "library/src/reduction/device/mirelo_reference_reduce.hpp"
#include "library/src/reduction/reduction_cpu_reference.hpp"
#include "library/src/reduction/reduction_cpu_reference_instances.hpp"
#include "library/src/reduction/reduction_kernel_shape.hpp"
#include "library/src/reduction/reduction_solution_impl.hpp"
#include "mirelo_element_wise_operation.hpp"
#include "mirelo_options.hpp"
#include "zorb/library/utility/host_common_util.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/reduction_operator.hpp"
#include "zorb/utility/type_convert.hpp"

namespace {

using zorb::bhalf_t;
using zorb::half_t;

// Quiet NaN written into single elements of A, or into all of D's prior content, by the NaN cases;
// on 16-bit types it passes through Tensor::set, which narrows it via float.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A tensor of any of the four element types, kept as raw bytes.
struct Tensor {
  // The default also covers any type not named in get and set; those treat the bytes as float.
  mireloDataType_t type = MIRELO_R_32F;
  std::vector<unsigned char> bytes;

  // The size in bytes that mireloDataTypeSize reports for the type; it strides the raw buffer in
  // loads, stores and the byte comparisons.
  size_t elementSize() const { return mirelo::mireloDataTypeSize(type); }
  // Element count, derived from the byte count. An empty buffer gives 0.
  size_t size() const { return bytes.size() / elementSize(); }

  // Reads element i widened to double. Bfloat16 goes through float via type_convert, and half
  // casts straight to double. 32-bit float is the default branch, so an unlisted type is read as
  // float.
  double get(size_t i) const {
    switch (type) {
    case MIRELO_R_16F: return static_cast<double>(load<half_t>(i));
    case MIRELO_R_16BF: return zorb::type_convert<float>(load<bhalf_t>(i));
    case MIRELO_R_64F: return load<double>(i);
    default: return load<float>(i);
    }
  }

  // Stores value narrowed to the element type. Both 16-bit types are first rounded to float and
  // then converted, so the bits match what a float-accumulating kernel would narrow from.
  void set(size_t i, double value) {
    switch (type) {
    case MIRELO_R_16F: store(i, static_cast<half_t>(static_cast<float>(value))); break;
    case MIRELO_R_16BF: store(i, zorb::type_convert<bhalf_t>(static_cast<float>(value))); break;
    case MIRELO_R_64F: store(i, value); break;
    default: store(i, static_cast<float>(value)); break;
    }
  }

  // memcpy reads the element from the byte buffer without needing the buffer to be aligned for T.
  // The offset is i times sizeof(T), so T must match the element size of the type.
  template <typename T> T load(size_t i) const {
    T value;
    std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
    return value;
  }
  template <typename T> void store(size_t i, T value) {
    std::memcpy(bytes.data() + i * sizeof(T), &value, sizeof(T));
  }
};

// Zero-filled storage for the given element count. Callers size it from spanOf, so padding gaps
// are included.
Tensor makeTensor(mireloDataType_t type, size_t elements) {
  Tensor t;
  t.type = type;
  t.bytes.resize(elements * mirelo::mireloDataTypeSize(type));
  return t;
}

// Deterministic values in [-2, 2) with full single-precision mantissas, so
// that a wrong accumulation order or a wrong element shows in the rounding.
void fillPseudoRandom(Tensor &t, uint32_t seed) {
  // The seed is mixed once so that seeds 1 and 2 give unrelated sequences. A and the prior values
  // of D then never share values.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < t.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // state >> 8 keeps the top 24 bits. Dividing by 2^24 gives a value in [0, 1) with 24
    // significant bits, and * 4 - 2 maps it onto [-2, 2). Every step is exact in double, so 32-bit
    // float holds the result without rounding.
    t.set(i, (static_cast<double>(state >> 8) / (1u << 24)) * 4.0 - 2.0);
  }
}

// Number of elements a strided layout reaches: one past the largest offset, which is the sum of
// (length - 1) * stride. For lengths {5, 7} and strides {1, 5} that is 1 + 4 + 30 = 35.
size_t spanOf(const std::vector<size_t> &lengths,
              const std::vector<size_t> &strides) {
  // Starts at 1 for the element at offset 0, so a rank-0 tensor spans one element.
  size_t span = 1;
  for (size_t k = 0; k < lengths.size(); ++k)
    if (lengths[k] == 0)
      return 0;
  // Any zero length was already answered with 0 above. Here length - 1 cannot wrap around.
  for (size_t k = 0; k < lengths.size(); ++k)
    span += (lengths[k] - 1) * strides[k];
  return span;
}

// Packed strides, first mode fastest, with `pad` extra elements after each
// mode, so that padded layouts leave gaps that must stay untouched.
std::vector<size_t> stridesWithPadding(const std::vector<size_t> &lengths,
                                       size_t pad) {
  // No strides at all, for rank 0, when lengths is empty.
  std::vector<size_t> strides;
  size_t stride = 1;
  for (size_t length : lengths) {
    strides.push_back(stride);
    // Each mode's stride is the previous span plus pad. For lengths {4, 3, 5} and pad 2: strides
    // 1, then 1 * 4 + 2 = 6, then 6 * 3 + 2 = 20.
    stride = stride * length + pad;
  }
  return strides;
}

mireloTensorDescriptor makeDesc(mireloDataType_t type,
                                std::vector<size_t> lengths,
                                std::vector<size_t> strides) {
  return mireloTensorDescriptor{type, std::move(lengths), std::move(strides), 0};
}

// Writes a scalar in the form a compute type names.
std::vector<unsigned char> scalarBytes(double value,
                                       mireloComputeDescriptor_t compute) {
  // Only the 64F, 16F and 16BF compute types select their own width. Every other compute type, 32I
  // included, writes the scalar as a 32-bit float.
  Tensor t = makeTensor(compute == MIRELO_COMPUTE_DESC_64F   ? MIRELO_R_64F
                        : compute == MIRELO_COMPUTE_DESC_16F  ? MIRELO_R_16F
                        : compute == MIRELO_COMPUTE_DESC_16BF ? MIRELO_R_16BF
                                                              : MIRELO_R_32F,
                        1);
  t.set(0, value);
  return t.bytes;
}

// Calls visit(index) for every index tuple of a box, last mode fastest:
// once for no modes, never when a length is 0.
template <typename Visit>
void forEachIndex(const std::vector<size_t> &lengths, Visit visit) {
  // A zero extent means the box has no tuples, so visit is never called.
  for (size_t length : lengths)
    if (length == 0)
      return;
  // All-zero start tuple. With no modes this empty tuple is visited once, and the loop below then
  // returns at once.
  std::vector<size_t> index(lengths.size(), 0);
  while (true) {
    visit(index);
    // Odometer step. The last mode is bumped first, and any mode that reaches its length resets to
    // 0 and carries into the mode before it. For {2, 3} the visits go (0,0), (0,1), (0,2), (1,0),
    // (1,1), (1,2).
    size_t mode = lengths.size();
    while (true) {
      // The carry has run past the first mode, so every tuple has been visited.
      if (mode == 0)
        return;
      --mode;
      if (++index[mode] < lengths[mode])
        break;
      index[mode] = 0;
    }
  }
}

// Element offset of an index tuple. index and strides must have the same count, and no bounds are
// checked.
size_t offsetOf(const std::vector<size_t> &index,
                const std::vector<size_t> &strides) {
  size_t offset = 0;
  for (size_t k = 0; k < index.size(); ++k)
    offset += index[k] * strides[k];
  return offset;
}

// The expected result, written as a plain loop: for each element of the
// output, walk the reduced modes in A's order, last mode fastest, and
// accumulate in Acc.
template <typename Acc> struct ExpectedReduction {
  // Only NEG and ABS change the value. Any other operator leaves x as it is, so the cases use just
  // identity, NEG and ABS for opA and opC.
  static Acc unary(mireloOperator_t op, Acc x) {
    switch (op) {
    case MIRELO_OP_NEG: return -x;
    case MIRELO_OP_ABS: return std::fabs(x);
    default: return x;
    }
  }

  // Start values are the finite extremes of Acc, not infinities, as the exact-bit cases below pin.
  // ADD and any unlisted operator start at 0.
  static Acc start(mireloOperator_t op) {
    switch (op) {
    case MIRELO_OP_MUL: return Acc(1);
    case MIRELO_OP_MAX: return std::numeric_limits<Acc>::lowest();
    case MIRELO_OP_MIN: return std::numeric_limits<Acc>::max();
    default: return Acc(0);
    }
  }

  // A NaN input replaces the accumulator outright. After that, NaN + v and NaN * v stay NaN, and
  // the comparisons with NaN are false, so no later value can replace it under any of the four
  // operators.
  static void combine(mireloOperator_t op, Acc &acc, Acc v) {
    if (std::isnan(v)) {
      acc = v;
      return;
    }
    switch (op) {
    case MIRELO_OP_MUL: acc = acc * v; break;
    // Strict comparisons: a value equal to the accumulator, such as 0.0 after -0.0, never replaces
    // it. So the first of equal values stays.
    case MIRELO_OP_MAX: if (acc < v) acc = v; break;
    case MIRELO_OP_MIN: if (v < acc) acc = v; break;
    default: acc = acc + v; break;
    }
  }

  static void compute(const Tensor &a, const mireloTensorDescriptor &descA,
                      const std::vector<int32_t> &modeA,
                      const mireloTensorDescriptor &descC,
                      const std::vector<int32_t> &modeC, const Tensor &prior,
                      Tensor &d, mireloOperator_t opA, mireloOperator_t opC,
                      mireloOperator_t opReduce, double alpha, double beta) {
    // Scalars are rounded to Acc once, up front, the way a kernel that accumulates in Acc would
    // see them.
    const Acc alphaAcc = static_cast<Acc>(alpha);
    const Acc betaAcc = static_cast<Acc>(beta);

    // A's modes split into the output's and the reduced ones, each in A's
    // order.
    std::vector<size_t> keptModes, reducedModes, keptLengths, reducedLengths;
    // p runs over A's positions, so both lists keep A's order. A position counts as kept when its
    // label appears anywhere in modeC, and the order of modeC does not matter here.
    for (size_t p = 0; p < modeA.size(); ++p) {
      const bool kept =
          std::find(modeC.begin(), modeC.end(), modeA[p]) != modeC.end();
      (kept ? keptModes : reducedModes).push_back(p);
      (kept ? keptLengths : reducedLengths).push_back(descA.mLengths[p]);
    }

    // One visit per output element. With no kept modes there is one visit, which gives the single
    // all-modes result.
    forEachIndex(keptLengths, [&](const std::vector<size_t> &keptIndex) {
      // Filled fresh per output. Kept positions are set here, and reduced positions are
      // overwritten on every inner visit, so no stale index survives.
      std::vector<size_t> indexA(modeA.size(), 0);
      for (size_t j = 0; j < keptModes.size(); ++j)
        indexA[keptModes[j]] = keptIndex[j];

      // With a zero reduced extent the inner loop visits nothing, and the output is the start
      // value itself (EmptyReducedModeGivesStartValue).
      Acc acc = start(opReduce);
      forEachIndex(reducedLengths, [&](const std::vector<size_t> &reducedIndex) {
        for (size_t j = 0; j < reducedModes.size(); ++j)
          indexA[reducedModes[j]] = reducedIndex[j];
        combine(opReduce, acc,
                unary(opA, static_cast<Acc>(a.get(offsetOf(indexA, descA.mStrides)))));
      });
      // alpha 1 skips the multiply, so results with alpha 1 carry no extra rounding. Any other
      // alpha, NaN included, is applied.
      if (alphaAcc != Acc(1))
        acc = acc * alphaAcc;

      // D's offset pairs each output mode j with the position in A that carries the same label, so
      // a permuted modeC such as {k, m} is walked correctly.
      size_t dOffset = 0;
      for (size_t j = 0; j < modeC.size(); ++j)
        for (size_t p = 0; p < modeA.size(); ++p)
          if (modeA[p] == modeC[j])
            dOffset += indexA[p] * descC.mStrides[j];
      // beta 0 leaves the prior value unread. Because -0.0 == 0 is true, a negative-zero beta
      // skips it too, and a NaN prior then does not show.
      if (betaAcc != Acc(0))
        acc = acc + unary(opC, static_cast<Acc>(prior.get(dOffset))) * betaAcc;
      // Only offsets reached by C's layout are written. Padding gaps in expected keep whatever was
      // copied there before.
      d.set(dOffset, static_cast<double>(acc));
    });
  }
};

// Where the prior values of D come from.
enum class Prior { SeparateC, NullC, CIsD };

// One row of the comparison suite. A's strides come from lengthsA and padA, and C's lengths are
// A's lengths looked up by label in modeC order. C and D share that descriptor and modeC.
struct ReductionCase {
  const char *name;
  mireloDataType_t type;
  mireloComputeDescriptor_t compute;
  std::vector<int32_t> modeA;
  std::vector<size_t> lengthsA;
  size_t padA; // Extra elements after each mode of A.
  std::vector<int32_t> modeC;
  size_t padC;
  mireloOperator_t opReduce;
  mireloOperator_t opA;
  mireloOperator_t opC;
  double alpha;
  double beta;
  Prior prior;
  // A raw element offset into A's storage, not a logical index. With padding it could fall in a
  // gap that no index reaches.
  long nanInA; // Element of A set to NaN; -1 for none.
  bool nanInD; // Fill D's prior content with NaN.
};

// gtest prints a parameter with this overload, so failure messages show the case name rather than
// the raw struct bytes.
void PrintTo(const ReductionCase &c, std::ostream *os) { *os << c.name; }

// Which of alpha and beta the call passes as null pointers; each counts as
// 0.
struct NullScalars {
  // The loop sees 0 for a null scalar, while the call receives nullptr. The test therefore checks
  // that the entry point reads null as 0 and not as some value in memory.
  bool alpha = false;
  bool beta = false;
};

// Runs the reduction of `c` and compares every byte of D with the loop.
void expectMatchesLoop(const ReductionCase &c, NullScalars nulls = {}) {
  // These values feed only the expected loop. The call still encodes c.alpha and c.beta and
  // replaces them with nullptr.
  const double alphaValue = nulls.alpha ? 0.0 : c.alpha;
  const double betaValue = nulls.beta ? 0.0 : c.beta;

  // A and C are both laid out first-mode-fastest, with their own padding.
  const mireloTensorDescriptor descA =
      makeDesc(c.type, c.lengthsA, stridesWithPadding(c.lengthsA, c.padA));
  // C's lengths come from A's extent for each output label, in modeC order. An empty modeC gives a
  // rank-0 C.
  std::vector<size_t> lengthsC;
  for (int32_t label : c.modeC)
    for (size_t k = 0; k < c.modeA.size(); ++k)
      if (c.modeA[k] == label)
        lengthsC.push_back(c.lengthsA[k]);
  const mireloTensorDescriptor descC =
      makeDesc(c.type, lengthsC, stridesWithPadding(lengthsC, c.padC));

  // A is sized to its span, so a padded A also holds gap elements. The layout never reaches those,
  // and they still get pseudo-random values.
  Tensor a = makeTensor(c.type, spanOf(descA.mLengths, descA.mStrides));
  fillPseudoRandom(a, 1);
  // The NaN lands at raw offset nanInA, for example element 5 of a packed {3, 4} A.
  if (c.nanInA >= 0)
    a.set(static_cast<size_t>(c.nanInA), kNaN);

  // The prior values share C's layout and are also what D starts from when C is null or is D
  // itself.
  Tensor prior = makeTensor(c.type, spanOf(descC.mLengths, descC.mStrides));
  fillPseudoRandom(prior, 2);
  // Every element, gaps included, becomes NaN. A prior value that is read when it must not be then
  // shows up as NaN in D.
  if (c.nanInD)
    for (size_t i = 0; i < prior.size(); ++i)
      prior.set(i, kNaN);

  // D's gaps, and D itself when C replaces it, start out as a sentinel.
  Tensor d = makeTensor(c.type, prior.size());
  for (size_t i = 0; i < d.size(); ++i)
    d.set(i, 99.0);
  // A private copy for the separate-C route. The call can read C from a buffer distinct from both
  // prior and d.
  Tensor c0 = prior;
  const void *cPointer = nullptr;
  // With a separate C, D starts all sentinel. Otherwise D starts as the prior values, gaps
  // included, and the prior values are taken from D (null C) or from C aliased to D.
  if (c.prior == Prior::SeparateC)
    cPointer = c0.bytes.data();
  else
    d = prior;
  // Set after the assignment above, so the pointer refers to d's buffer as it now is.
  if (c.prior == Prior::CIsD)
    cPointer = d.bytes.data();

  // A separate C is first copied into D, element by element along C's
  // layout: D's gaps keep their sentinel.
  Tensor expected = d;
  // Models the entry point copying C into D along C's strides before reducing. Gap elements stay
  // at the sentinel, and the comparison below checks them.
  if (c.prior == Prior::SeparateC)
    forEachIndex(descC.mLengths, [&](const std::vector<size_t> &index) {
      const size_t offset = offsetOf(index, descC.mStrides);
      std::memcpy(&expected.bytes[offset * d.elementSize()],
                  &prior.bytes[offset * d.elementSize()], d.elementSize());
    });
  // Only double data accumulates in double. 16-bit and 32-bit data, whatever their compute type,
  // are compared against float accumulation.
  if (c.type == MIRELO_R_64F)
    ExpectedReduction<double>::compute(a, descA, c.modeA, descC, c.modeC, prior,
                                       expected, c.opA, c.opC, c.opReduce,
                                       alphaValue, betaValue);
  else
    ExpectedReduction<float>::compute(a, descA, c.modeA, descC, c.modeC, prior,
                                      expected, c.opA, c.opC, c.opReduce,
                                      alphaValue, betaValue);

  // Scalars are encoded in the compute type's width. With 16F compute, alpha and beta are read as
  // half (F16ScalarsReadAsHalf).
  const auto alpha = scalarBytes(c.alpha, c.compute);
  const auto beta = scalarBytes(c.beta, c.compute);
  // Copies are passed, so anything the call does to the descriptors cannot reach descA or descC,
  // which the loop used.
  mireloTensorDescriptor descAArg = descA;
  mireloTensorDescriptor descCArg = descC;
  mireloTensorDescriptor descDArg = descC;
  // D is given C's descriptor and C's mode list. Every case therefore has matching C and D
  // layouts.
  ASSERT_EQ(mireloReductionReference(
                nulls.alpha ? nullptr : alpha.data(), a.bytes.data(), &descAArg,
                c.modeA.data(), c.opA, nulls.beta ? nullptr : beta.data(), cPointer,
                &descCArg, c.modeC.data(), c.opC, d.bytes.data(), &descDArg,
                c.modeC.data(), c.opReduce, c.compute, nullptr),
            MIRELO_STATUS_SUCCESS);

  // A byte-wise comparison over D's whole span. Gaps, signed zeros and NaN bit patterns must all
  // match exactly, not just compare equal as values.
  for (size_t i = 0; i < d.size(); ++i)
    EXPECT_EQ(std::memcmp(&d.bytes[i * d.elementSize()],
                          &expected.bytes[i * d.elementSize()], d.elementSize()),
              0)
        << "element " << i << ": " << d.get(i) << ", expected " << expected.get(i);
}

class ReductionReferenceTest : public testing::TestWithParam<ReductionCase> {};

// One comparison against the loop per case listed below.
TEST_P(ReductionReferenceTest, MatchesSequentialLoop) { expectMatchesLoop(GetParam()); }

// Short name for the identity operator on A or C in the case tables.
constexpr mireloOperator_t kId = MIRELO_OP_IDENTITY;
// Mode labels are plain character codes; only their equality matters. 'x' in a refusal case is a
// label that appears nowhere in A.
constexpr int32_t m = 'm', n = 'n', k = 'k', u = 'u', v = 'v', w = 'w';

// The cases cover ranks 1 to 6, permuted and padded outputs, all four element types with their own
// or a wider compute type, NaN inputs and the three prior sources. ManyOutputsOverWorkers has 37 *
// 29 = 1073 output elements.
INSTANTIATE_TEST_SUITE_P(
    Reductions, ReductionReferenceTest,
    testing::Values(
        ReductionCase{"F32InnerModeAdd", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {5, 7}, 0, {m}, 0, MIRELO_OP_ADD, kId, kId, 1.0, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"F32OuterModesMul", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, n, k}, {3, 4, 5}, 0, {k}, 0, MIRELO_OP_MUL, kId, kId, 1.0, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"F32AllModesMax", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, n, k, u}, {2, 3, 2, 3}, 0, {}, 0, MIRELO_OP_MAX, kId, kId, 1.0, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"F32AllModesMinRank1", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m}, {9}, 0, {}, 0, MIRELO_OP_MIN, kId, kId, 1.0, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"F64PermutedOutputPaddedCScaled", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {m, n, k}, {4, 3, 5}, 0, {k, m}, 2, MIRELO_OP_MIN, kId, kId, 0.5, -1.25, Prior::SeparateC, -1, false},
        ReductionCase{"F64Rank6ThreeModesAdd", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {m, n, k, u, v, w}, {2, 3, 2, 3, 2, 2}, 1, {w, n, u}, 1, MIRELO_OP_ADD, kId, kId, 1.5, 0.25, Prior::SeparateC, -1, false},
        ReductionCase{"F16ScalarsReadAsHalf", MIRELO_R_16F, MIRELO_COMPUTE_DESC_16F, {m, k}, {6, 5}, 0, {m}, 0, MIRELO_OP_ADD, kId, kId, 2.0, 0.5, Prior::SeparateC, -1, false},
        ReductionCase{"F16WithSingleCompute", MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F, {m, n, k}, {3, 4, 5}, 0, {n}, 0, MIRELO_OP_MUL, kId, kId, 0.75, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"Bf16Max", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_16BF, {m, n, k}, {3, 4, 5}, 0, {k, m}, 0, MIRELO_OP_MAX, kId, kId, 1.0, 3.0, Prior::SeparateC, -1, false},
        ReductionCase{"Bf16AllModesAdd", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_32F, {m, n}, {7, 9}, 0, {}, 0, MIRELO_OP_ADD, kId, kId, 0.1, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"F32UnaryOpsPaddedA", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, n, k, u, v}, {3, 2, 4, 2, 3}, 3, {u, n, v}, 0, MIRELO_OP_ADD, MIRELO_OP_NEG, MIRELO_OP_ABS, 1.0, -2.0, Prior::SeparateC, -1, false},
        ReductionCase{"F64SqrtOnC", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {m, k}, {4, 6}, 0, {m}, 0, MIRELO_OP_MAX, MIRELO_OP_ABS, MIRELO_OP_ABS, 1.0, 1.0, Prior::SeparateC, -1, false},
        ReductionCase{"NanPropagatesThroughAdd", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {3, 4}, 0, {m}, 0, MIRELO_OP_ADD, kId, kId, 1.0, 0.0, Prior::SeparateC, 5, false},
        ReductionCase{"NanPropagatesThroughMul", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {3, 4}, 0, {m}, 0, MIRELO_OP_MUL, kId, kId, 1.0, 0.0, Prior::SeparateC, 5, false},
        ReductionCase{"NanPropagatesThroughMin", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_32F, {m, k}, {3, 4}, 0, {m}, 0, MIRELO_OP_MIN, kId, kId, 1.0, 0.0, Prior::SeparateC, 3, false},
        ReductionCase{"NanPropagatesThroughMax", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {m, k}, {3, 4}, 0, {m}, 0, MIRELO_OP_MAX, kId, kId, 1.0, 0.0, Prior::SeparateC, 0, false},
        ReductionCase{"ZeroBetaDoesNotReadD", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {4, 3}, 0, {m}, 0, MIRELO_OP_ADD, kId, kId, 2.0, 0.0, Prior::NullC, -1, true},
        ReductionCase{"NullCUsesDAsPrior", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, n, k}, {2, 3, 4}, 0, {n, m}, 1, MIRELO_OP_ADD, kId, MIRELO_OP_NEG, 1.0, 0.5, Prior::NullC, -1, false},
        ReductionCase{"CIsD", MIRELO_R_16F, MIRELO_COMPUTE_DESC_16F, {m, k}, {4, 3}, 0, {m}, 0, MIRELO_OP_MIN, kId, kId, 1.0, -1.0, Prior::CIsD, -1, false},
        ReductionCase{"EmptyReducedModeGivesStartValue", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {3, 0}, 0, {m}, 0, MIRELO_OP_MAX, kId, kId, 1.0, 0.0, Prior::SeparateC, -1, false},
        ReductionCase{"ManyOutputsOverWorkers", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, n, k}, {37, 29, 3}, 0, {n, m}, 0, MIRELO_OP_ADD, kId, kId, 1.0, 1.0, Prior::SeparateC, -1, false}),
    [](const testing::TestParamInfo<ReductionCase> &info) { return info.param.name; });

// A small single-precision problem that each refusal case breaks in one
// place. D starts as a sentinel that no refused call may change.
struct Problem {
  // A is 4 by 3, first mode fastest. Reducing k gives d[i] = c[i] + a[i] + a[i + 4] + a[i + 8]
  // with alpha and beta 1.
  mireloTensorDescriptor descA = makeDesc(MIRELO_R_32F, {4, 3}, {1, 4});
  mireloTensorDescriptor descC = makeDesc(MIRELO_R_32F, {4}, {1});
  mireloTensorDescriptor descD = makeDesc(MIRELO_R_32F, {4}, {1});
  std::vector<int32_t> modeA{m, k};
  std::vector<int32_t> modeC{m};
  // Twelve values, one per element of A's packed 4 * 3 layout.
  std::vector<float> a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Eight values, while C's descriptor reaches only the first four. Those four are what a copy of
  // C into D must match.
  std::vector<float> c{-1, -2, -3, -4, -5, -6, -7, -8};
  // Twice D's four elements. Entries 4 to 7 lie past D's layout and must keep 99 in every test.
  std::vector<float> d = std::vector<float>(8, 99.0f);
  float alpha = 1.0f;
  float beta = 1.0f;
  mireloOperator_t opReduce = MIRELO_OP_ADD;
  mireloComputeDescriptor_t compute = MIRELO_COMPUTE_DESC_32F;
  // Each flag swaps one argument for nullptr without touching the rest of the valid problem.
  bool nullA = false, nullD = false, nullDescC = false;

  // D reuses modeC, and opA and opC are fixed to identity. Changes to modeC or descD therefore
  // move C and D together unless a case sets them apart.
  mireloStatus_t run() {
    return mireloReductionReference(
        &alpha, nullA ? nullptr : a.data(), &descA, modeA.data(),
        MIRELO_OP_IDENTITY, &beta, c.data(), nullDescC ? nullptr : &descC,
        modeC.data(), MIRELO_OP_IDENTITY, nullD ? nullptr : d.data(), &descD,
        modeC.data(), opReduce, compute, nullptr);
  }
};

struct RefusedCase {
  const char *name;
  // Edits a fresh valid Problem in exactly one respect, so the refusal can come only from that
  // change.
  void (*breakProblem)(Problem &);
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedReductionTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedReductionTest, AnswersInvalidValueAndLeavesDUntouched) {
  Problem problem;
  GetParam().breakProblem(problem);
  EXPECT_EQ(problem.run(), MIRELO_STATUS_INVALID_VALUE);
  // All eight floats are compared, so neither a copy of C into D nor any write past D's extent is
  // allowed on a refused call.
  EXPECT_EQ(problem.d, std::vector<float>(8, 99.0f));
}

// Each case makes one argument invalid. OutputStridesAlias gives lengths {2, 2} strides {1, 1},
// whose offsets 0, 1, 1, 2 put elements (1, 0) and (0, 1) in the same place.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedReductionTest,
    testing::Values(
        RefusedCase{"OutputLabelMissingFromA", [](Problem &p) { p.modeC = {'x'}; }},
        RefusedCase{"RepeatedLabelInA", [](Problem &p) {
          // The extents stay consistent with the new rank, so the only fault is m appearing twice
          // in A.
          p.modeA = {m, m, k};
          p.descA = makeDesc(MIRELO_R_32F, {4, 4, 3}, {1, 4, 16});
        }},
        RefusedCase{"RepeatedLabelInC", [](Problem &p) {
          // A gains a mode n so that C can name two modes. Both of them are m.
          p.descA = makeDesc(MIRELO_R_32F, {2, 2, 3}, {1, 2, 4});
          p.modeA = {m, n, k};
          p.modeC = {m, m};
          p.descC = p.descD = makeDesc(MIRELO_R_32F, {2, 2}, {1, 2});
        }},
        RefusedCase{"CWithModesDWithout", [](Problem &p) {
          // D has rank 0 while C keeps mode m, so D's descriptor no longer matches the mode list
          // it shares with C.
          p.descD = makeDesc(MIRELO_R_32F, {}, {});
        }},
        RefusedCase{"CStridesMissing", [](Problem &p) {
          p.descC.mStrides.clear();
          p.descD.mStrides.clear();
        }},
        RefusedCase{"AStridesCountMismatch", [](Problem &p) { p.descA.mStrides = {1}; }},
        RefusedCase{"DLayoutDiffersFromC", [](Problem &p) { p.descD.mStrides = {2}; }},
        RefusedCase{"DTypeDiffersFromC", [](Problem &p) { p.descD.mType = MIRELO_R_16F; }},
        RefusedCase{"ExtentBeyondIndexType", [](Problem &p) {
          // An extent of 2^31 exceeds the largest 32-bit signed value by one.
          p.descA = makeDesc(MIRELO_R_32F, {4, size_t{1} << 31}, {1, 4});
        }},
        RefusedCase{"StrideBeyondIndexType", [](Problem &p) {
          // 2^32, well beyond the 32-bit signed range.
          p.descA.mStrides = {1, size_t{1} << 32};
        }},
        // Packed strides beyond the index type in either order: 2^30 * 3
        // row-major, 4 * 2^30 column-major.
        RefusedCase{"PackedStrideBeyondIndexType", [](Problem &p) {
          p.descA = makeDesc(MIRELO_R_32F, {4, size_t{1} << 30, 3}, {});
          p.modeA = {m, n, k};
        }},
        RefusedCase{"OutputStridesAlias", [](Problem &p) {
          // A has the right modes; only C's and D's strides make two outputs share an offset.
          p.descA = makeDesc(MIRELO_R_32F, {2, 2, 3}, {1, 2, 4});
          p.modeA = {m, n, k};
          p.modeC = {m, n};
          p.descC = p.descD = makeDesc(MIRELO_R_32F, {2, 2}, {1, 1});
        }},
        RefusedCase{"NullA", [](Problem &p) { p.nullA = true; }},
        RefusedCase{"NullD", [](Problem &p) { p.nullD = true; }},
        RefusedCase{"NullDescriptor", [](Problem &p) { p.nullDescC = true; }},
        RefusedCase{"SameRankWithoutScalarType", [](Problem &p) {
          // A and C keep the same modes, so nothing is reduced and the call takes the elementwise
          // route. Only the 32I compute type is changed.
          p.descA = makeDesc(MIRELO_R_32F, {4, 2}, {1, 4});
          p.modeA = {m, n};
          p.modeC = {m, n};
          p.descC = p.descD = makeDesc(MIRELO_R_32F, {4, 2}, {1, 4});
          p.compute = MIRELO_COMPUTE_DESC_32I;
        }}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// Interleaved strides that still give every element its own place are not
// mistaken for aliasing: they are computed, on one worker.
TEST(ReductionReferenceLayoutTest, InterleavedOutputStridesAreComputed) {
  // A is a packed 3 * 2 * 2, so k has stride 6.
  Problem p;
  p.descA = makeDesc(MIRELO_R_32F, {3, 2, 2}, {1, 3, 6});
  p.modeA = {m, n, k};
  p.modeC = {m, n};
  // Offsets 2i + 3j: 0, 2, 4, 3, 5, 7, all distinct, yet stride 3 does not
  // step past the reach 4 of the first mode.
  p.descC = p.descD = makeDesc(MIRELO_R_32F, {3, 2}, {2, 3});
  // beta 0 leaves C out, so D holds only the sums over k.
  p.beta = 0.0f;
  ASSERT_EQ(p.run(), MIRELO_STATUS_SUCCESS);
  // Output (i, j) sits at offset 2i + 3j and sums A's two k slices, i + 3j and i + 3j + 6.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 2; ++j)
      EXPECT_EQ(p.d[2 * i + 3 * j], p.a[i + 3 * j] + p.a[i + 3 * j + 6]);
  // Offsets 1 and 6 are reached by no index tuple, so they must keep the sentinel.
  EXPECT_EQ(p.d[1], 99.0f);
  EXPECT_EQ(p.d[6], 99.0f);
}

// Problems that no reference solution serves; C is still copied into D.
struct UnservedCase {
  const char *name;
  // Each change leaves the problem valid but outside the registered solutions.
  void (*change)(Problem &);
};

void PrintTo(const UnservedCase &c, std::ostream *os) { *os << c.name; }

class UnservedReductionTest : public testing::TestWithParam<UnservedCase> {};

TEST_P(UnservedReductionTest, AnswersInternalErrorAfterCopyingC) {
  Problem problem;
  GetParam().change(problem);
  // INTERNAL_ERROR, not INVALID_VALUE: the problem passed the checks, and the copy of C into D has
  // already happened.
  EXPECT_EQ(problem.run(), MIRELO_STATUS_INTERNAL_ERROR);
  // D's four elements hold C's first four values, and the first element past D, d[4], keeps the
  // sentinel.
  EXPECT_EQ(std::vector<float>(problem.d.begin(), problem.d.begin() + 4),
            std::vector<float>(problem.c.begin(), problem.c.begin() + 4));
  EXPECT_EQ(problem.d[4], 99.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Unserved, UnservedReductionTest,
    testing::Values(
        UnservedCase{"UnaryReduceOperator", [](Problem &p) { p.opReduce = MIRELO_OP_RELU; }},
        UnservedCase{"DoubleComputeForSingleData", [](Problem &p) { p.compute = MIRELO_COMPUTE_DESC_64F; }},
        UnservedCase{"InputAndOutputTypesDiffer", [](Problem &p) { p.descA.mType = MIRELO_R_64F; }},
        // Operator 68 with three input modes and one output mode shares the
        // 64-bit key of the solution that reduces all three modes by
        // addition; that solution must not be handed this problem.
        UnservedCase{"OperatorWhoseKeyCollides", [](Problem &p) {
          // Three input modes, with only m kept.
          p.descA = makeDesc(MIRELO_R_32F, {4, 3, 2}, {1, 4, 12});
          p.modeA = {m, n, k};
          p.opReduce = static_cast<mireloOperator_t>(68);
        }},
        UnservedCase{"RankSeven", [](Problem &p) {
          // Seven modes, past the six the registry serves. The five added labels have extent 1, so
          // the problem's values are unchanged.
          p.descA = makeDesc(MIRELO_R_32F, {4, 1, 1, 1, 1, 1, 3}, {1, 4, 4, 4, 4, 4, 4});
          p.modeA = {m, 'a', 'b', 'c', 'd', 'e', k};
        }}),
    [](const testing::TestParamInfo<UnservedCase> &info) { return info.param.name; });

TEST(ReductionReferenceExceptionTest, OutputLengthMismatchThrowsAfterCopyingC) {
  Problem p;
  // C and D claim 5 elements along m while A has 4. The entry point accepts this far enough to
  // copy C.
  p.descC = p.descD = makeDesc(MIRELO_R_32F, {5}, {1});
  try {
    p.run();
    FAIL() << "no exception";
  } catch (const std::runtime_error &error) {
    // The exception escapes the entry point rather than becoming a status code.
    EXPECT_STREQ(error.what(), "Invalid lengths parameters!");
  }
  // Five elements were copied, one past A's extent of m. That shows the copy follows C's and D's
  // own lengths.
  EXPECT_EQ(std::vector<float>(p.d.begin(), p.d.begin() + 5),
            std::vector<float>(p.c.begin(), p.c.begin() + 5));
}

using KernelF32Rank3 = zorb::tensor_operation::host::ReferenceReduce<
    float, float, float, 3, 2, zorb::reduce::Add,
    zorb::tensor_operation::element_wise::MireloUnaryOp,
    zorb::tensor_operation::element_wise::MireloUnaryOp,
    zorb::tensor_operation::element_wise::PassThrough, true, false>;

// Calls the host kernel directly with input lengths {2, 3, 4} and row-major strides {12, 4, 1}.
TEST(ReductionReferenceExceptionTest, KernelRefusesBadReduceDimensions) {
  KernelF32Rank3 kernel;
  float in[24] = {}, out[4] = {};
  // outLengths and reduceDims vary. Everything else is a fixed three-mode input.
  const auto make = [&](std::array<int, 2> reduceDims, std::array<int, 1> outLengths) {
    return kernel.MakeArgumentPointer(
        {2, 3, 4}, {12, 4, 1}, outLengths, {1}, reduceDims, 1.0, 0.0, in,
        nullptr, out, nullptr, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY, {});
  };
  // One reduce dimension out of range (3), one negative, one repeated. {7} is also wrong as an
  // output length, yet the message expected is about the reduce dimensions.
  for (const auto &dims : {std::array<int, 2>{0, 3}, std::array<int, 2>{-1, 1},
                           std::array<int, 2>{1, 1}}) {
    try {
      make(dims, {7});
      ADD_FAILURE() << "no exception for " << dims[0] << ", " << dims[1];
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), "Invalid reduce dimensions!");
    }
  }
  // Dimensions listed out of order: the first listed varies slowest.
  auto arg = make({2, 0}, {3});
  const auto &reduce = dynamic_cast<const KernelF32Rank3::Argument &>(*arg);
  // Lengths and strides follow the listed order: dim 2 (length 4, stride 1) first, then dim 0
  // (length 2, stride 12).
  EXPECT_EQ(reduce.reduce_lengths_, (std::array<int, 2>{4, 2}));
  EXPECT_EQ(reduce.in_reduce_strides_, (std::array<int, 2>{1, 12}));
  // With lengths {4, 2} and the last mode fastest, the second tuple is {0, 1}.
  EXPECT_EQ(reduce.reduce_index_set_[1], (std::array<int, 2>{0, 1}));
}

// The host helper enumerates index tuples in the same order as forEachIndex above.
TEST(ReductionReferenceIndexSetTest, ListsTuplesLastModeFastest) {
  using zorb::host_common::get_index_set;
  EXPECT_EQ(get_index_set<2>({2, 3}),
            (std::vector<std::array<int, 2>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  // A zero extent gives no tuples, and so does a negative one on the next line.
  EXPECT_TRUE(get_index_set<3>({3, 0, 2}).empty());
  EXPECT_TRUE(get_index_set<2>({4, -1}).empty());
  // Unit extents contribute no variation, so only the last extent of 2 multiplies the count.
  EXPECT_EQ(get_index_set<6>({1, 1, 1, 1, 1, 2}).size(), 2u);
}

// Nothing is reduced: the elementwise reference computes
// D = alpha * A + beta * C, pairing elements by label, whatever the reduce
// operator says.
TEST(ReductionReferenceSameRankTest, HandsTheCallToTheElementwiseReference) {
  // A is m by n, first mode fastest, and C is n by m. The labels, not the positions, pair the
  // elements.
  mireloTensorDescriptor descA = makeDesc(MIRELO_R_32F, {2, 3}, {1, 2});
  mireloTensorDescriptor descC = makeDesc(MIRELO_R_32F, {3, 2}, {1, 3});
  const std::vector<int32_t> modeA{m, n}, modeC{n, m};
  const std::vector<float> a{1, 2, 3, 4, 5, 6};
  const std::vector<float> c{10, 20, 30, 40, 50, 60};
  std::vector<float> d(6, 99.0f);
  const float alpha = 2.0f, beta = -1.0f;
  // MAX is passed as the reduce operator and has no effect, because no mode is reduced.
  ASSERT_EQ(mireloReductionReference(&alpha, a.data(), &descA, modeA.data(),
                                     MIRELO_OP_IDENTITY, &beta, c.data(), &descC,
                                     modeC.data(), MIRELO_OP_IDENTITY, d.data(),
                                     &descC, modeC.data(), MIRELO_OP_MAX,
                                     MIRELO_COMPUTE_DESC_32F, nullptr),
            MIRELO_STATUS_SUCCESS);
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 3; ++j)
      EXPECT_EQ(d[j + 3 * i], 2.0f * a[i + 2 * j] - c[j + 3 * i]);
}

// A null alpha or beta counts as 0 on this route too: the elementwise
// reference is handed the null pointer.
TEST(ReductionReferenceSameRankTest, NullAlphaOrBetaCountsAsZero) {
  mireloTensorDescriptor descA = makeDesc(MIRELO_R_32F, {2, 3}, {1, 2});
  mireloTensorDescriptor descC = makeDesc(MIRELO_R_32F, {3, 2}, {1, 3});
  const std::vector<int32_t> modeA{m, n}, modeC{n, m};
  const std::vector<float> a{1, -2, 3, -4, 5, -6};
  const std::vector<float> c{10, -20, 30, -40, 50, -60};
  const float alpha = 2.0f, beta = -1.0f;
  // One pass with only alpha null, one with only beta null. D is refilled with the sentinel each
  // time.
  for (const bool nullAlpha : {true, false}) {
    SCOPED_TRACE(nullAlpha ? "null alpha" : "null beta");
    std::vector<float> d(6, 99.0f);
    ASSERT_EQ(mireloReductionReference(nullAlpha ? nullptr : &alpha, a.data(), &descA,
                                       modeA.data(), MIRELO_OP_IDENTITY,
                                       nullAlpha ? &beta : nullptr, c.data(), &descC,
                                       modeC.data(), MIRELO_OP_IDENTITY, d.data(), &descC,
                                       modeC.data(), MIRELO_OP_ADD, MIRELO_COMPUTE_DESC_32F,
                                       nullptr),
              MIRELO_STATUS_SUCCESS);
    for (size_t i = 0; i < 2; ++i)
      for (size_t j = 0; j < 3; ++j)
        EXPECT_EQ(d[j + 3 * i], nullAlpha ? -c[j + 3 * i] : 2.0f * a[i + 2 * j])
            << "element " << i << ", " << j;
  }
}

// On the reducing route a null alpha leaves beta times the prior values; a
// null beta reads no prior value at all, so a NaN there does not show.
TEST(ReductionReferenceNullScalarTest, NullAlphaOrBetaCountsAsZero) {
  // Covers all four element types, all four reduce operators and all three prior sources, with
  // alpha and beta neither 0 nor 1.
  const ReductionCase cases[] = {
      {"F64TwoModes", MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F, {m, n, k}, {4, 3, 5}, 0, {k, m}, 1, MIRELO_OP_ADD, MIRELO_OP_NEG, kId, 1.5, -1.25, Prior::SeparateC, -1, false},
      {"F32Max", MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, {m, k}, {5, 7}, 0, {m}, 0, MIRELO_OP_MAX, kId, MIRELO_OP_ABS, 2.0, 0.5, Prior::NullC, -1, false},
      {"F16AllModes", MIRELO_R_16F, MIRELO_COMPUTE_DESC_16F, {m, n}, {3, 4}, 0, {}, 0, MIRELO_OP_MUL, kId, kId, 0.75, 3.0, Prior::SeparateC, -1, false},
      {"Bf16CIsD", MIRELO_R_16BF, MIRELO_COMPUTE_DESC_32F, {m, n, k}, {2, 3, 4}, 0, {n}, 0, MIRELO_OP_MIN, kId, kId, -1.0, 2.0, Prior::CIsD, -1, false},
  };
  // Each case runs with alpha null, beta null, and both null. With both null every written element
  // of D ends up as alpha 0 times the reduction.
  const NullScalars nulls[] = {{true, false}, {false, true}, {true, true}};
  for (const ReductionCase &c : cases)
    for (const NullScalars &null : nulls) {
      SCOPED_TRACE(std::string(c.name) + (null.alpha ? ", null alpha" : "") +
                   (null.beta ? ", null beta" : ""));
      expectMatchesLoop(c, null);
    }

  // F32Max uses a null C, so D itself holds the prior values and here they are all NaN.
  ReductionCase nanPrior = cases[1];
  nanPrior.nanInD = true;
  SCOPED_TRACE("NaN prior, null beta");
  // With beta null the NaN prior is never read. Written elements come out finite, and only D's
  // gaps keep their NaN.
  expectMatchesLoop(nanPrior, {false, true});
}

// Extents and strides reach the kernels as 32-bit signed indices (offsets
// are formed in 64 bits): 2^31 - 1 is the last value a kernel is set up
// with, 2^31 is refused. The set-up decides on the shape alone.
TEST(ReductionReferenceIndexLimitTest, KernelShapeTakesValuesUpToTwoToThe31MinusOne) {
  // The largest value a 32-bit signed index holds, and the first one past it.
  constexpr size_t kIndexMax = (size_t{1} << 31) - 1;
  constexpr size_t kBeyond = size_t{1} << 31;
  struct Case {
    const char *name;
    std::vector<size_t> aLengths, aStrides, cLengths, cStrides;
    bool accepted;
  };
  const Case cases[] = {
      {"A extent 2^31 - 1", {kIndexMax, 2}, {2, 1}, {kIndexMax}, {1}, true},
      {"A extent 2^31", {kBeyond, 2}, {2, 1}, {kBeyond}, {1}, false},
      {"A stride 2^31 - 1", {3, 2}, {1, kIndexMax}, {3}, {1}, true},
      {"A stride 2^31", {3, 2}, {1, kBeyond}, {3}, {1}, false},
      {"output stride 2^31 - 1", {3, 2}, {2, 1}, {3}, {kIndexMax}, true},
      {"output stride 2^31", {3, 2}, {2, 1}, {3}, {kBeyond}, false},
      // Packed strides: row-major, A's first stride is its second extent.
      {"packed A stride 2^31 - 1", {3, kIndexMax}, {}, {3}, {}, true},
      {"packed A stride 2^31", {3, kBeyond}, {}, {3}, {}, false},
  };
  // The option is process-wide, so it is saved and restored. Packed strides for empty stride lists
  // then follow row-major order here.
  const bool savedOrder = mirelo::MireloOptions::instance()->isColMajorStrides();
  mirelo::MireloOptions::instance()->setColMajorStrides(false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mirelo::ReductionKernelShape shape;
    // Answers true only when every extent and stride fits the index type. The cases change one
    // value each between 2^31 - 1 and 2^31.
    EXPECT_EQ(mirelo::makeReductionKernelShape(2, 1, c.aLengths, c.aStrides, {m, k}, c.cLengths,
                                               c.cStrides, {m}, shape),
              c.accepted);
  }
  mirelo::MireloOptions::instance()->setColMajorStrides(savedOrder);
}

// Through the entry point: strides of 2^31 - 1 along extents of 1, in A and
// in C and D, run and address only the elements there are; 2^31 in either
// is refused before D is touched.
TEST(ReductionReferenceIndexLimitTest, StrideAtTheEdgeAlongAUnitExtentRuns) {
  constexpr size_t kIndexMax = (size_t{1} << 31) - 1;
  // A 4 by 1 by 3 problem whose unit mode n carries the largest allowed stride. Since n's index is
  // always 0, that stride never moves an offset.
  auto edgeProblem = [] {
    Problem p;
    p.descA = makeDesc(MIRELO_R_32F, {4, 1, 3}, {1, kIndexMax, 4});
    p.modeA = {m, n, k};
    p.descC = p.descD = makeDesc(MIRELO_R_32F, {4, 1}, {1, kIndexMax});
    p.modeC = {m, n};
    return p;
  };
  Problem p = edgeProblem();
  ASSERT_EQ(p.run(), MIRELO_STATUS_SUCCESS);
  std::vector<float> expected(8, 99.0f);
  for (size_t i = 0; i < 4; ++i)
    expected[i] = p.c[i] + (p.a[i] + p.a[i + 4] + p.a[i + 8]);
  EXPECT_EQ(p.d, expected);

  // The same problem with n's stride in A one past the limit.
  Problem beyondInA = edgeProblem();
  beyondInA.descA.mStrides[1] = kIndexMax + 1;
  EXPECT_EQ(beyondInA.run(), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(beyondInA.d, std::vector<float>(8, 99.0f));

  Problem beyondInC = edgeProblem();
  // C and D change together, since a D layout that differs from C's is refused for another reason.
  beyondInC.descC.mStrides[1] = beyondInC.descD.mStrides[1] = kIndexMax + 1;
  EXPECT_EQ(beyondInC.run(), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(beyondInC.d, std::vector<float>(8, 99.0f));
}

// Single results whose exact bits pin one rule each: accumulation order,
// start values, ties of minimum and maximum, NaN propagation, the alpha and
// beta shortcuts and the narrowing to 16-bit outputs. The comparison loop
// above shares its conversions with the kernel, so these expectations are
// written out as bit patterns instead.
struct ExactCase {
  const char *name;
  mireloDataType_t type;
  mireloOperator_t opReduce;
  // A's one mode is reduced away, and D is the rank-0 result.
  std::vector<double> input; // Reduced entirely, in this order.
  double alpha;
  double beta;
  double prior; // C's one element.
  // Compared after the element's bytes are copied into a zeroed 64-bit word, so a 16-bit or 32-bit
  // result leaves the upper bytes 0.
  uint64_t expectedBits;
};

void PrintTo(const ExactCase &c, std::ostream *os) { *os << c.name; }

class ReductionExactResultTest : public testing::TestWithParam<ExactCase> {};

// Builds a rank-1 A reduced entirely into a rank-0 C and D. Both 16-bit types use 32F compute, and
// only 64F data uses 64F compute.
TEST_P(ReductionExactResultTest, StoresTheDocumentedBits) {
  const ExactCase &c = GetParam();
  const mireloComputeDescriptor_t compute =
      c.type == MIRELO_R_64F ? MIRELO_COMPUTE_DESC_64F : MIRELO_COMPUTE_DESC_32F;
  mireloTensorDescriptor descA = makeDesc(c.type, {c.input.size()}, {1});
  // Rank 0 with no lengths or strides: one element, addressed without a mode list. The call
  // therefore passes nullptr for C's and D's modes.
  mireloTensorDescriptor descC = makeDesc(c.type, {}, {});
  mireloTensorDescriptor descD = descC;
  const std::vector<int32_t> modeA{m};

  Tensor a = makeTensor(c.type, c.input.size());
  for (size_t i = 0; i < c.input.size(); ++i)
    a.set(i, c.input[i]);
  Tensor prior = makeTensor(c.type, 1);
  prior.set(0, c.prior);
  Tensor d = makeTensor(c.type, 1);
  d.set(0, 99.0);

  const auto alpha = scalarBytes(c.alpha, compute);
  const auto beta = scalarBytes(c.beta, compute);
  // The prior value is passed as C, separate from D, so the sentinel in D is replaced by C's copy
  // before the reduction.
  ASSERT_EQ(mireloReductionReference(alpha.data(), a.bytes.data(), &descA,
                                     modeA.data(), MIRELO_OP_IDENTITY, beta.data(),
                                     prior.bytes.data(), &descC, nullptr,
                                     MIRELO_OP_IDENTITY, d.bytes.data(), &descD,
                                     nullptr, c.opReduce, compute, nullptr),
            MIRELO_STATUS_SUCCESS);

  uint64_t bits = 0;
  std::memcpy(&bits, d.bytes.data(), d.elementSize());
  EXPECT_EQ(bits, c.expectedBits) << std::hex << "got 0x" << bits
                                  << ", expected 0x" << c.expectedBits;
}

// Infinity and NaN in double, narrowed by Tensor::set to the case's element type.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();

// Worked sums: 2^24 + 1 rounds back to 2^24 twice, while 1 + 1 = 2 and 2 + 2^24 is exact. Alpha
// and beta scaled: (1 + 2) * 0.5 + 3 * -2 = -4.5. In bfloat16, 1 + 2^-8 lies halfway between 1 and
// 1 + 2^-7 and goes to the even neighbour. Half: 65504 + 4496 = 70000 exceeds its largest finite
// value.
INSTANTIATE_TEST_SUITE_P(
    Exact, ReductionExactResultTest,
    testing::Values(
        // Each sum is rounded before the next value comes in.
        ExactCase{"AddBigValueFirst", MIRELO_R_32F, MIRELO_OP_ADD, {16777216, 1, 1}, 1, 0, 0, 0x4B800000},
        ExactCase{"AddBigValueLast", MIRELO_R_32F, MIRELO_OP_ADD, {1, 1, 16777216}, 1, 0, 0, 0x4B800001},
        // Equal values never replace the accumulator: the zero met first stays.
        ExactCase{"MaxKeepsFirstOfEqualZeros", MIRELO_R_32F, MIRELO_OP_MAX, {-0.0, 0.0}, 1, 0, 0, 0x80000000},
        ExactCase{"MaxKeepsPositiveZeroFirst", MIRELO_R_32F, MIRELO_OP_MAX, {0.0, -0.0}, 1, 0, 0, 0x00000000},
        ExactCase{"MinKeepsFirstOfEqualZeros", MIRELO_R_32F, MIRELO_OP_MIN, {-0.0, 0.0}, 1, 0, 0, 0x80000000},
        // Start values are the finite extremes, not infinities.
        ExactCase{"MaxOfNegativeInfinitiesIsLowestFloat", MIRELO_R_32F, MIRELO_OP_MAX, {-kInf, -kInf}, 1, 0, 0, 0xFF7FFFFF},
        ExactCase{"MinOfPositiveInfinityIsLargestDouble", MIRELO_R_64F, MIRELO_OP_MIN, {kInf}, 1, 0, 0, 0x7FEFFFFFFFFFFFFF},
        ExactCase{"MaxOfNegativeInfinityOverflowsBfloat16", MIRELO_R_16BF, MIRELO_OP_MAX, {-kInf}, 1, 0, 0, 0xFF80},
        ExactCase{"MinOfPositiveInfinityOverflowsHalf", MIRELO_R_16F, MIRELO_OP_MIN, {kInf}, 1, 0, 0, 0x7C00},
        // A NaN wins wherever it stands, for all four operators.
        ExactCase{"MaxPropagatesNan", MIRELO_R_32F, MIRELO_OP_MAX, {1, kNaND, 5}, 1, 0, 0, 0x7FC00000},
        ExactCase{"MinPropagatesLeadingNan", MIRELO_R_32F, MIRELO_OP_MIN, {kNaND, -3}, 1, 0, 0, 0x7FC00000},
        ExactCase{"MulPropagatesNan", MIRELO_R_64F, MIRELO_OP_MUL, {2, kNaND, 0}, 1, 0, 0, 0x7FF8000000000000},
        // beta 0 (either sign) leaves C unread; a NaN alpha or beta is applied.
        ExactCase{"ZeroBetaIgnoresNanPrior", MIRELO_R_32F, MIRELO_OP_ADD, {1, 2}, 1, 0, kNaND, 0x40400000},
        ExactCase{"NegativeZeroBetaIgnoresNanPrior", MIRELO_R_32F, MIRELO_OP_ADD, {1, 2}, 1, -0.0, kNaND, 0x40400000},
        ExactCase{"NanBetaIsApplied", MIRELO_R_32F, MIRELO_OP_ADD, {1, 2}, 1, kNaND, 1, 0x7FC00000},
        ExactCase{"NanAlphaIsApplied", MIRELO_R_32F, MIRELO_OP_ADD, {1, 2}, kNaND, 0, 0, 0x7FC00000},
        ExactCase{"AlphaAndBetaScaled", MIRELO_R_64F, MIRELO_OP_ADD, {1, 2}, 0.5, -2, 3, 0xC012000000000000},
        // Narrowing rounds to nearest, ties to even.
        ExactCase{"Bfloat16TieRoundsDownToEven", MIRELO_R_16BF, MIRELO_OP_ADD, {1.0, 0.00390625}, 1, 0, 0, 0x3F80},
        ExactCase{"Bfloat16TieRoundsUpToEven", MIRELO_R_16BF, MIRELO_OP_ADD, {1.0078125, 0.00390625}, 1, 0, 0, 0x3F82},
        ExactCase{"Bfloat16NanStaysQuiet", MIRELO_R_16BF, MIRELO_OP_ADD, {1, kNaND}, 1, 0, 0, 0x7FC0},
        ExactCase{"HalfOverflowsToInfinity", MIRELO_R_16F, MIRELO_OP_ADD, {65504, 4496}, 1, 0, 0, 0x7C00}),
    [](const testing::TestParamInfo<ExactCase> &info) { return info.param.name; });

using mirelo::ReductionCpuReferenceInstances;

TEST(ReductionRegistryTest, HoldsOneSolutionPerCombination) {
  // The registry is built once and shared by every caller, this test included.
  const auto &registry = mirelo::LazySingleton<ReductionCpuReferenceInstances>::instance();
  // 4 type pairs, times 21 (rank, reduced) pairs with reduced from 1 to rank over ranks 1 to 6,
  // times 4 operators, gives 336.
  EXPECT_EQ(registry->solutionCount(), 336u);

  const std::array<std::pair<mireloDataType_t, mireloComputeDescriptor_t>, 4> triples{{
      {MIRELO_R_16F, MIRELO_COMPUTE_DESC_32F}, {MIRELO_R_16BF, MIRELO_COMPUTE_DESC_32F},
      {MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F}, {MIRELO_R_64F, MIRELO_COMPUTE_DESC_64F}}};
  const std::array<mireloOperator_t, 4> ops{MIRELO_OP_ADD, MIRELO_OP_MUL,
                                            MIRELO_OP_MIN, MIRELO_OP_MAX};
  std::map<size_t, int> uids;
  for (const auto &[type, acc] : triples)
    for (int rank = 1; rank <= 6; ++rank)
      for (int reduced = 1; reduced <= rank; ++reduced)
        for (mireloOperator_t op : ops) {
          // Input and output types are the same here. The two trailing flags keep the values under
          // which every combination is served.
          const auto query = registry->querySolutions(type, acc, type, rank, reduced,
                                                      op, true, false);
          // Exactly one solution per combination: no gaps and no duplicates.
          ASSERT_EQ(query.solutionCount(), 1u);
          const mirelo::ReductionSolution &solution = *query.solutions().begin()->second;
          const auto &params = *solution.params();
          EXPECT_EQ(params.typeIn(), type);
          EXPECT_EQ(params.typeAcc(), acc);
          EXPECT_EQ(params.rankIn(), rank);
          EXPECT_EQ(params.numReducedDim(), reduced);
          EXPECT_EQ(params.opReduce(), op);
          EXPECT_EQ(solution.kernelName(), "Reference_Reduce<\n");
          ++uids[solution.uid()];
        }
  // 336 distinct uids: no two combinations share a solution.
  EXPECT_EQ(uids.size(), 336u);

  // Each query differs from a served one in one respect: a trailing flag, an unregistered type
  // pair, zero reduced modes, or parameters whose key matches a registered solution. The registry
  // is expected to answer none for every one of them.
  for (const auto &query :
       {registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F, 3, 1,
                                 MIRELO_OP_ADD, false, false),
        registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F, 3, 1,
                                 MIRELO_OP_ADD, true, true),
        registry->querySolutions(MIRELO_R_64F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_64F, 2, 1,
                                 MIRELO_OP_ADD, true, false),
        registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F, 2, 0,
                                 MIRELO_OP_ADD, true, false),
        // Keys shared with registered solutions: (3, 3, add) and (2, 2, add).
        registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F, 3, 2,
                                 static_cast<mireloOperator_t>(68), true, false),
        registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F, 2, -8,
                                 MIRELO_OP_UNKNOWN, true, false)})
    EXPECT_EQ(query.solutionCount(), 0u);
}

TEST(ReductionRegistryTest, KeyIsTheDocumentedHash) {
  const auto &registry = mirelo::LazySingleton<ReductionCpuReferenceInstances>::instance();
  const auto query = registry->querySolutions(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F,
                                              MIRELO_R_32F, 2, 1, MIRELO_OP_ADD, true, false);
  ASSERT_EQ(query.solutionCount(), 1u);
  // The hash of the solution for float data of rank 2, one reduced mode and addition is pinned to
  // a fixed value, so any change to how solutions hash fails here.
  EXPECT_EQ(std::hash<mirelo::ReductionSolution>{}(*query.solutions().begin()->second),
            size_t{0xebe54e09ac74f9d6});
}

} // namespace
