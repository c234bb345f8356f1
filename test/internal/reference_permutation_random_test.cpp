// The host permutation kernel on random shapes, strides (permuted, padded,
// broadcast, negative, overlapping) and operators (also the identity alone,
// which the kernel runs without dispatching on it), compared with the index
// walk element by element, every offset summed afresh from its index tuple.
// The kernel carries offsets from one element to the next and resolves
// loop-invariant work once per run; every output element must still hold
// what this walk produces, in the same visiting order (observable where
// output strides send several elements to one place: the last one visited
// remains).
//
// Each case draws from its own fixed seed, so a failure reproduces; the
// trace names the seed, the draw and the layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "mirelo_element_wise_operation.hpp"
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/element/combined_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/tuple.hpp"

#include "library/src/elementwise/device/reference_permutation.hpp"
#include "reference_kernels_random.hpp"

namespace {

using namespace reference_kernels_random;
namespace ew = zorb::tensor_operation::element_wise;

template <typename T>
using ScaleOf = std::conditional_t<std::is_same_v<T, double>, ew::ScaleF64, ew::Scale>;
template <typename T> using Unary = ew::UnaryCombinedOp<ew::MireloUnaryOp, ScaleOf<T>>;

// Which unary operators a case draws: any of them, or only the identity,
// which the kernel runs in a form of its own without the per-element
// dispatch.
enum class Operators { Any, IdentityOnly };

template <typename T> Unary<T> drawUnary(Draw &draw, Operators operators) {
  const double scale = draw.oneOf<double>({1.0, -1.0, 0.5, 0.1, -2.75, 3.0});
  const mireloOperator_t op =
      operators == Operators::IdentityOnly ? MIRELO_OP_IDENTITY : draw.oneOf(kUnaryOperators);
  return Unary<T>(ew::MireloUnaryOp(op), ScaleOf<T>(scale));
}

template <typename T, int NumInput> struct ElementOpOf;
template <typename T> struct ElementOpOf<T, 1> {
  using type = Unary<T>;
  static type draw(Draw &draw, Operators operators) { return drawUnary<T>(draw, operators); }
};
template <typename T> struct ElementOpOf<T, 2> {
  using type = ew::BinaryWithUnaryCombinedOp<ew::MireloBinaryOp, Unary<T>, Unary<T>>;
  static type draw(Draw &draw, Operators operators) {
    ew::MireloBinaryOp binary(draw.oneOf(kBinaryOperators));
    Unary<T> op0 = drawUnary<T>(draw, operators);
    return type(binary, op0, drawUnary<T>(draw, operators));
  }
};
template <typename T> struct ElementOpOf<T, 3> {
  using type = ew::TrinaryWithUnaryCombinedOp<ew::MireloBinaryOp, ew::MireloBinaryOp, Unary<T>,
                                              Unary<T>, Unary<T>>;
  static type draw(Draw &draw, Operators operators) {
    ew::MireloBinaryOp binary0(draw.oneOf(kBinaryOperators));
    ew::MireloBinaryOp binary1(draw.oneOf(kBinaryOperators));
    Unary<T> op0 = drawUnary<T>(draw, operators);
    Unary<T> op1 = drawUnary<T>(draw, operators);
    return type(binary0, binary1, op0, op1, drawUnary<T>(draw, operators));
  }
};

template <typename T, int NumInput> struct TypesOf;
template <typename T> struct TypesOf<T, 1> { using type = zorb::Tuple<T>; };
template <typename T> struct TypesOf<T, 2> { using type = zorb::Tuple<T, T>; };
template <typename T> struct TypesOf<T, 3> { using type = zorb::Tuple<T, T, T>; };

// The index walk as the kernel's contract states it: elementCount = the
// product of the lengths; for each of that many elements every offset is
// the sum of index times stride, then the odometer advances.
template <typename T, int NumInput, size_t N, typename ElementOp, size_t... K>
void permuteElementByElement(const std::array<index_t, N> &lengths,
                             const std::array<std::array<index_t, N>, NumInput> &inStrides,
                             const std::array<index_t, N> &outStrides,
                             const std::array<const T *, NumInput> &inputs, T *output,
                             const ElementOp &op, std::index_sequence<K...>) {
  int64_t elementCount = 1;
  for (index_t length : lengths)
    elementCount *= length;
  std::array<index_t, N> indices{};
  for (int64_t n = 0; n < elementCount; ++n) {
    op(output[offsetOf(indices, outStrides)], inputs[K][offsetOf(indices, inStrides[K])]...);
    advance(indices, lengths);
  }
}

template <typename T, int NumInput, int N>
void comparePermutations(uint64_t seed, Operators operators = Operators::Any) {
  using Op = typename ElementOpOf<T, NumInput>::type;
  using Kernel = mirelo::ReferencePermutation<typename TypesOf<T, NumInput>::type,
                                              zorb::Tuple<T>, Op, N>;
  Draw draw(seed);
  Kernel kernel;
  for (int attempt = 0; attempt < kDrawsPerCase; ++attempt) {
    std::array<index_t, N> lengths;
    for (index_t &length : lengths)
      length = draw.length();
    std::array<std::array<index_t, N>, NumInput> inStrides;
    std::vector<Buffer<T>> inputs;
    std::array<const void *, NumInput> inPointers;
    std::array<const T *, NumInput> inTyped;
    for (int k = 0; k < NumInput; ++k) {
      inStrides[k] = draw.strides(lengths, true);
      inputs.push_back(Buffer<T>::make(draw, lengths, inStrides[k]));
    }
    for (int k = 0; k < NumInput; ++k) {
      inTyped[k] = inputs[k].base();
      inPointers[k] = inTyped[k];
    }
    // Output strides may also repeat a position (0) or overlap (the
    // padding is drawn per mode, so a stride can fall below another
    // mode's reach): only the visiting order then decides what remains.
    std::array<index_t, N> outStrides = draw.strides(lengths, true);
    if (draw.chance(0.2))
      outStrides[draw.between(0, N - 1)] = draw.between(1, 3);
    Buffer<T> expected = Buffer<T>::make(draw, lengths, outStrides);
    Buffer<T> actual = expected;
    const Op op = ElementOpOf<T, NumInput>::draw(draw, operators);

    SCOPED_TRACE("seed " + std::to_string(seed) + ", draw " + std::to_string(attempt) +
                 ": lengths " + describe(lengths) + ", output strides " + describe(outStrides) +
                 ", input 0 strides " + describe(inStrides[0]));

    permuteElementByElement<T, NumInput>(lengths, inStrides, outStrides, inTyped,
                                         expected.base(), op,
                                         std::make_index_sequence<NumInput>{});

    auto argument = kernel.MakeArgumentPointer(lengths, inStrides, {outStrides}, inPointers,
                                               {actual.base()}, op);
    auto invoker = kernel.MakeInvokerPointer();
    ASSERT_EQ(invoker->Run(argument.get(), StreamConfig{}), 0.0f);
    ASSERT_EQ(firstDifference(actual.elements, expected.elements), -1);
  }
}

// Each case draws its own shapes; the seed depends on the case so that the
// cases do not all see the same draws.
#define MIRELO_PERMUTATION_CASE(T, NumInput, N)                                                  \
  TEST(ReferencePermutationRandomTest, T##_##NumInput##Inputs_Rank##N) {                       \
    comparePermutations<T, NumInput, N>(0x5eed0000u + 1000u * sizeof(T) + 100u * NumInput + N); \
  }

MIRELO_PERMUTATION_CASE(float, 1, 2)
MIRELO_PERMUTATION_CASE(float, 1, 3)
MIRELO_PERMUTATION_CASE(float, 1, 4)
MIRELO_PERMUTATION_CASE(float, 1, 5)
MIRELO_PERMUTATION_CASE(float, 1, 6)
MIRELO_PERMUTATION_CASE(float, 2, 3)
MIRELO_PERMUTATION_CASE(float, 2, 6)
MIRELO_PERMUTATION_CASE(float, 3, 4)
MIRELO_PERMUTATION_CASE(float, 3, 6)
MIRELO_PERMUTATION_CASE(double, 1, 4)
MIRELO_PERMUTATION_CASE(double, 2, 3)
MIRELO_PERMUTATION_CASE(double, 3, 6)
MIRELO_PERMUTATION_CASE(half_t, 1, 3)
MIRELO_PERMUTATION_CASE(half_t, 2, 6)
MIRELO_PERMUTATION_CASE(half_t, 3, 4)
MIRELO_PERMUTATION_CASE(bhalf_t, 1, 5)
MIRELO_PERMUTATION_CASE(bhalf_t, 2, 2)
MIRELO_PERMUTATION_CASE(bhalf_t, 3, 3)

// The identity form of the single-input operation, in every element type
// (NaNs, infinities and signed zeros among the data, scales other than 1).
#define MIRELO_IDENTITY_PERMUTATION_CASE(T, N)                                                  \
  TEST(ReferencePermutationRandomTest, T##_IdentityOperator_Rank##N) {                          \
    comparePermutations<T, 1, N>(0x1de70000u + 1000u * sizeof(T) + N, Operators::IdentityOnly); \
  }

MIRELO_IDENTITY_PERMUTATION_CASE(float, 2)
MIRELO_IDENTITY_PERMUTATION_CASE(float, 6)
MIRELO_IDENTITY_PERMUTATION_CASE(double, 3)
MIRELO_IDENTITY_PERMUTATION_CASE(half_t, 4)
MIRELO_IDENTITY_PERMUTATION_CASE(bhalf_t, 5)

// Two negative lengths give a positive element count (12 here), and the
// odometer never advances those modes: the walk visits the same two
// elements six times each. Only a run in place shows how often: y = 2x
// applied six times over is 64x.
TEST(ReferencePermutationRandomTest, PairOfNegativeLengthsRepeatsTheWalkInPlace) {
  using Kernel = mirelo::ReferencePermutation<zorb::Tuple<float>, zorb::Tuple<float>,
                                              Unary<float>, 3>;
  const std::array<index_t, 3> lengths{-2, -3, 2};
  const std::array<index_t, 3> strides{5, 7, 1};
  std::vector<float> kernelData{1.5f, -2.25f, 3.0f};
  std::vector<float> walkData = kernelData;
  const Unary<float> op(ew::MireloUnaryOp(MIRELO_OP_IDENTITY), ew::Scale(2.0f));

  permuteElementByElement<float, 1>(lengths, {strides}, strides, {walkData.data()},
                                    walkData.data(), op, std::make_index_sequence<1>{});
  EXPECT_EQ(walkData, (std::vector<float>{96.0f, -144.0f, 3.0f}));

  Kernel kernel;
  auto argument = kernel.MakeArgumentPointer(lengths, {strides}, {strides},
                                             {kernelData.data()}, {kernelData.data()}, op);
  ASSERT_EQ(kernel.MakeInvokerPointer()->Run(argument.get(), StreamConfig{}), 0.0f);
  EXPECT_EQ(kernelData, walkData);
}

} // namespace
