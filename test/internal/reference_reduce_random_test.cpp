// The host reduction kernel on random shapes, strides (permuted, padded,
// broadcast, negative), reduced modes in random order, operators, alpha
// and beta, compared with the per-output rule applied element by element,
// every input offset formed afresh from its index tuples. The kernel
// carries the offset along the reduced modes instead; the accumulation
// order, and so every rounding, must stay the same.
//
// Each case draws from its own fixed seed, so a failure reproduces; the
// trace names the seed, the draw and the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>

#include "mirelo_element_wise_operation.hpp"
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/reduction_functions_accumulate.hpp"
#include "zorb/utility/reduction_operator.hpp"
#include "zorb/utility/type_convert.hpp"

#include "library/src/reduction/device/mirelo_reference_reduce.hpp"
#include "reference_kernels_random.hpp"

namespace {

using namespace reference_kernels_random;
namespace ew = zorb::tensor_operation::element_wise;

template <typename In, typename Acc, typename Out, int Rank, int NumReduceDim,
          typename ReduceOperation>
struct ReductionCase {
  static constexpr int NumInvariantDim = Rank - NumReduceDim;
  static constexpr int NumOutDim = NumInvariantDim == 0 ? 1 : NumInvariantDim;
  using Kernel = zorb::tensor_operation::host::ReferenceReduce<
      In, Acc, Out, Rank, NumReduceDim, ReduceOperation, ew::MireloUnaryOp, ew::MireloUnaryOp,
      ew::PassThrough, true, false>;
  using Accumulation = zorb::detail::AccumulateWithNanCheck<true, ReduceOperation, Acc>;

  std::array<index_t, Rank> inLengths;
  std::array<index_t, Rank> inStrides;
  std::array<int, NumReduceDim> reduceDims;
  std::array<int, NumOutDim> keptDims{};
  std::array<index_t, NumOutDim> outLengths;
  std::array<index_t, NumOutDim> outStrides;
  std::array<index_t, NumReduceDim> reduceLengths;
  std::array<index_t, NumReduceDim> reduceStrides;
  ew::MireloUnaryOp inOp;
  ew::MireloUnaryOp priorOp;
  double alpha = 1.0;
  double beta = 0.0;

  explicit ReductionCase(Draw &draw) {
    for (index_t &length : inLengths)
      length = draw.length();
    inStrides = draw.strides(inLengths, true);

    // The reduced modes in a random order: the order of the walk over them.
    std::array<int, Rank> dims;
    std::iota(dims.begin(), dims.end(), 0);
    std::shuffle(dims.begin(), dims.end(), draw.engine());
    std::copy_n(dims.begin(), NumReduceDim, reduceDims.begin());
    std::sort(dims.begin() + NumReduceDim, dims.end());
    for (int i = 0; i < NumInvariantDim; ++i)
      keptDims[i] = dims[NumReduceDim + i];
    for (int j = 0; j < NumReduceDim; ++j) {
      reduceLengths[j] = inLengths[reduceDims[j]];
      reduceStrides[j] = inStrides[reduceDims[j]];
    }

    outLengths.fill(1);
    for (int i = 0; i < NumInvariantDim; ++i)
      outLengths[i] = inLengths[keptDims[i]];
    // Output offsets are unsigned in the kernel's contract: no negative
    // strides. A repeated position (stride 0) makes the kernel use one
    // worker, and the last kept tuple written remains.
    outStrides = draw.strides(outLengths, false);

    inOp = ew::MireloUnaryOp(draw.oneOf(kUnaryOperators));
    priorOp = ew::MireloUnaryOp(draw.oneOf(kUnaryOperators));
    alpha = draw.oneOf<double>({1.0, 0.5, -1.25, 3.0});
    beta = draw.oneOf<double>({0.0, -0.0, 1.0, -0.5, 2.0});
  }

  std::string describeCase() const {
    return "lengths " + describe(inLengths) + ", strides " + describe(inStrides) +
           ", reduced " + describe(reduceDims) + ", output strides " + describe(outStrides);
  }

  // Steps 1 to 8 of the per-output rule for every kept tuple in the order
  // of the kept index set, every offset formed from its tuple.
  void reduceElementByElement(const In *in, Out *out) const {
    int64_t keptCount = 1;
    std::array<index_t, NumOutDim> kept{};
    std::array<index_t, NumOutDim> keptStrides{};
    for (int i = 0; i < NumInvariantDim; ++i) {
      keptCount *= std::max<index_t>(outLengths[i], 0);
      keptStrides[i] = inStrides[keptDims[i]];
    }
    int64_t reducedCount = 1;
    for (index_t length : reduceLengths)
      reducedCount *= std::max<index_t>(length, 0);

    const Acc alphaAcc = type_convert<Acc>(alpha);
    const Acc betaAcc = type_convert<Acc>(beta);
    for (int64_t n = 0; n < keptCount; ++n) {
      Acc accumulated = ReduceOperation::template GetIdentityValue<Acc>();
      std::array<index_t, NumReduceDim> reduced{};
      for (int64_t r = 0; r < reducedCount; ++r) {
        Acc value = type_convert<Acc>(
            in[offsetOf(kept, keptStrides) + offsetOf(reduced, reduceStrides)]);
        inOp(value, value);
        Accumulation::Calculate(accumulated, value);
        advance(reduced, reduceLengths);
      }
      if (!(alphaAcc == Acc(1)))
        accumulated = accumulated * alphaAcc;
      Out &destination = out[offsetOf(kept, outStrides)];
      if (!(betaAcc == Acc(0))) {
        Acc prior = type_convert<Acc>(destination);
        priorOp(prior, prior);
        accumulated = accumulated + prior * betaAcc;
      }
      destination = type_convert<Out>(accumulated);
      advance(kept, outLengths);
    }
  }

  void compare(Draw &draw, const std::string &trace) const {
    SCOPED_TRACE(trace + ": " + describeCase());
    const Buffer<In> input = Buffer<In>::make(draw, inLengths, inStrides);
    std::array<index_t, NumOutDim> reachedLengths = outLengths;
    if constexpr (NumInvariantDim == 0)
      reachedLengths.fill(1);
    Buffer<Out> expected = Buffer<Out>::make(draw, reachedLengths, outStrides);
    Buffer<Out> actual = expected;

    reduceElementByElement(input.base(), expected.base());

    Kernel kernel;
    auto argument = kernel.MakeArgumentPointer(inLengths, inStrides, outLengths, outStrides,
                                               reduceDims, alpha, beta, input.base(), nullptr,
                                               actual.base(), nullptr, inOp, priorOp,
                                               ew::PassThrough{});
    auto invoker = kernel.MakeInvokerPointer();
    ASSERT_EQ(invoker->Run(argument.get(), StreamConfig{}), 0.0f);
    ASSERT_EQ(firstDifference(actual.elements, expected.elements), -1);
  }
};

template <typename In, typename Acc, typename Out, int Rank, int NumReduceDim,
          typename ReduceOperation>
void compareReductions(uint64_t seed) {
  Draw draw(seed);
  for (int attempt = 0; attempt < kDrawsPerCase; ++attempt) {
    const ReductionCase<In, Acc, Out, Rank, NumReduceDim, ReduceOperation> problem(draw);
    problem.compare(draw, "seed " + std::to_string(seed) + ", draw " + std::to_string(attempt));
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

namespace reduce = zorb::reduce;

#define MIRELO_REDUCTION_CASE(Name, In, Acc, Out, Rank, Dims, Op)                               \
  TEST(ReferenceReduceRandomTest, Name##_Rank##Rank##_Reduce##Dims##_##Op) {                  \
    compareReductions<In, Acc, Out, Rank, Dims, reduce::Op>(0x7ed0000u + 10u * Rank + Dims); \
  }

MIRELO_REDUCTION_CASE(Float, float, float, float, 1, 1, Add)
MIRELO_REDUCTION_CASE(Float, float, float, float, 2, 1, Add)
MIRELO_REDUCTION_CASE(Float, float, float, float, 2, 2, Max)
MIRELO_REDUCTION_CASE(Float, float, float, float, 3, 2, Min)
MIRELO_REDUCTION_CASE(Float, float, float, float, 4, 1, Mul)
MIRELO_REDUCTION_CASE(Float, float, float, float, 4, 3, Add)
MIRELO_REDUCTION_CASE(Float, float, float, float, 5, 2, Max)
MIRELO_REDUCTION_CASE(Float, float, float, float, 6, 3, Add)
MIRELO_REDUCTION_CASE(Float, float, float, float, 6, 6, Add)
MIRELO_REDUCTION_CASE(Double, double, double, double, 4, 2, Add)
MIRELO_REDUCTION_CASE(Double, double, double, double, 5, 4, Min)
MIRELO_REDUCTION_CASE(Half, half_t, float, half_t, 3, 1, Add)
MIRELO_REDUCTION_CASE(Half, half_t, float, half_t, 6, 2, Mul)
MIRELO_REDUCTION_CASE(Bfloat16, bhalf_t, float, bhalf_t, 3, 3, Max)
MIRELO_REDUCTION_CASE(Bfloat16, bhalf_t, float, bhalf_t, 5, 3, Add)

} // namespace
