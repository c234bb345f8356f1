// Tests of the elementwise host reference: the entry points against plain
// loops written here, the registry of reference solutions, the solutions'
// argument set-up and the candidate instance hash codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <typeinfo>
#include <vector>

#include "data_types.hpp"
#include "mirelo_options.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/type_convert.hpp"

#include "library/src/elementwise/device/candidate_instances.hpp"
#include "library/src/elementwise/elementwise_cpu_reference.hpp"
#include "library/src/elementwise/elementwise_cpu_reference_instances.hpp"
#include "library/src/elementwise/elementwise_cpu_reference_instances_impl.hpp"
#include "library/src/elementwise/elementwise_instance_selection.hpp"
#include "library/src/elementwise/elementwise_problem_check.hpp"

namespace {

using zorb::bhalf_t;
using zorb::half_t;
using zorb::type_convert;
using zorb::tensor_operation::device::instance::getHashCodeOfBestPerfInstances;
using mirelo::ElementwiseExecutionSpaceType_t;
using mirelo::InstanceHyperParams;
using mirelo::PermutationOpId_t;

// Sets the packed-stride convention for one scope and restores it.
class ScopedStrideOrder {
public:
  explicit ScopedStrideOrder(bool colMajor)
      : mSaved(mirelo::MireloOptions::instance()->isColMajorStrides()) {
    mirelo::MireloOptions::instance()->setColMajorStrides(colMajor);
  }
  ~ScopedStrideOrder() { mirelo::MireloOptions::instance()->setColMajorStrides(mSaved); }

private:
  bool mSaved;
};

// ---------------------------------------------------------------------------
// Instance hash codes, recomputed here step by step so that a consistent but
// wrong hash in the library cannot pass.

uint64_t combine(uint64_t seed, uint64_t value) {
  return seed ^ (value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

template <typename T> uint64_t fold(const std::vector<T> &values) {
  uint64_t seed = 0;
  for (T value : values)
    seed = combine(seed, static_cast<uint64_t>(static_cast<int64_t>(value)));
  return seed;
}

uint64_t fold(const std::vector<mireloDataType_t> &types) {
  uint64_t seed = 0;
  for (mireloDataType_t type : types)
    seed = combine(seed, static_cast<uint32_t>(type));
  return seed;
}

uint64_t signExtended(int32_t value) { return static_cast<uint64_t>(int64_t{value}); }

// The code under which a record is filed: Hash of the record, that is one
// combine step of the record's own hash into seed 0.
uint64_t recordCode(const std::vector<mireloDataType_t> &in,
                    const std::vector<mireloDataType_t> &out, PermutationOpId_t scale,
                    int32_t numDim, const InstanceHyperParams &hyper) {
  uint64_t seed = 0;
  seed = combine(seed, fold(in));
  seed = combine(seed, fold(out));
  seed = combine(seed, signExtended(static_cast<int32_t>(scale)));
  seed = combine(seed, signExtended(numDim));
  for (int32_t value : {hyper.mBlockSize, hyper.mM0PerBlock, hyper.mM1PerBlock,
                        hyper.mM0PerThread, hyper.mM1PerThread})
    seed = combine(seed, signExtended(value));
  seed = combine(seed, fold(hyper.mThreadClusterArrangeOrder));
  seed = combine(seed, fold(hyper.mInScalarPerVectorSeq));
  for (int32_t value : hyper.mOutScalarPerVectorSeq)
    seed = combine(seed, signExtended(value));
  return combine(0, seed);
}

TEST(ElementwiseCandidateCodes, PinnedHostCodeOfRankTwoFloat) {
  const auto codes = getHashCodeOfBestPerfInstances({MIRELO_R_32F}, {MIRELO_R_32F},
                                                    PermutationOpId_t::SCALE, 2, {});
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes[0], 0xb79dd2e14dade68bULL);
  EXPECT_EQ(recordCode({MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 2, {}),
            0xb79dd2e14dade68bULL);
  EXPECT_EQ(recordCode({MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 2,
                       {0, 0, 0, 0, 0, {}, {}, {0}}),
            0xa2c1fe04a6fd9f78ULL);
}

// Every code of the list, in order, against the candidate sets recomputed here.
TEST(ElementwiseCandidateCodes, ListsChosenCodeThenRowOfCandidateTable) {
  const InstanceHyperParams chosen{128, 16, 16, 2, 2, {1, 0}, {8}, {8}};
  auto sets = [](int32_t block, int32_t m0, int32_t m1, int32_t perThread,
                 std::vector<int32_t> widths, size_t inputs) {
    std::vector<InstanceHyperParams> result;
    for (int32_t width : widths)
      result.push_back({block, m0, m1, perThread, perThread, {0, 1},
                        std::vector<int32_t>(inputs, width), {width}});
    return result;
  };
  struct Case {
    std::vector<mireloDataType_t> in;
    int32_t numDim;
    std::vector<InstanceHyperParams> candidates;
  };
  const std::vector<Case> cases = {
      {{MIRELO_R_16F}, 2, sets(64, 32, 128, 8, {2, 1}, 1)},
      {{MIRELO_R_16BF}, 3, sets(256, 128, 128, 8, {2, 1}, 1)},
      {{MIRELO_R_16F}, 4, sets(64, 128, 32, 8, {2, 1}, 1)},
      {{MIRELO_R_64F}, 2, sets(256, 64, 64, 4, {2, 1}, 1)},
      {{MIRELO_R_32F}, 4, sets(256, 64, 64, 4, {2, 1}, 1)},
      {{MIRELO_C_32F}, 5, sets(256, 64, 64, 4, {4, 2, 1}, 1)},
      {{MIRELO_R_8I}, 6, sets(256, 64, 64, 4, {4, 2, 1}, 1)},
      {{MIRELO_R_32F, MIRELO_R_32F}, 0, sets(256, 64, 64, 4, {4, 2, 1}, 2)},
      {{MIRELO_R_16F, MIRELO_R_32F, MIRELO_R_8I}, 7, sets(256, 64, 64, 4, {4, 2, 1}, 3)},
      {{MIRELO_R_8I}, 3, {}},
      {{MIRELO_R_32F}, 1, {}},
      {{MIRELO_R_32F}, 7, {}},
      {{MIRELO_R_32F}, -2, {}},
      {{}, 3, {}},
      {{MIRELO_R_32F, MIRELO_R_32F, MIRELO_R_32F, MIRELO_R_32F}, 3, {}},
  };
  const std::vector<mireloDataType_t> out{MIRELO_R_16F};
  for (const Case &c : cases) {
    SCOPED_TRACE("inputs " + std::to_string(c.in.size()) + ", rank " + std::to_string(c.numDim));
    std::vector<uint64_t> expected{recordCode(c.in, out, PermutationOpId_t::PASS_THROUGH,
                                              c.numDim, chosen)};
    for (const InstanceHyperParams &set : c.candidates)
      expected.push_back(recordCode(c.in, out, PermutationOpId_t::PASS_THROUGH, c.numDim, set));
    const auto codes = getHashCodeOfBestPerfInstances(
        c.in, out, PermutationOpId_t::PASS_THROUGH, c.numDim, chosen);
    EXPECT_EQ(std::vector<uint64_t>(codes.begin(), codes.end()), expected);
  }
}

TEST(ElementwiseCandidateCodes, ChosenSetEqualToFirstCandidateIsKeptTwice) {
  const InstanceHyperParams first{256, 64, 64, 4, 4, {0, 1}, {4, 4}, {4}};
  const auto codes = getHashCodeOfBestPerfInstances(
      {MIRELO_R_32F, MIRELO_R_32F}, {MIRELO_R_32F}, PermutationOpId_t::SCALE, 3, first);
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(codes[0], codes[1]);
  EXPECT_NE(codes[1], codes[2]);
}

// The key filed at registration (compile-time record) equals the first code
// of a host query (run-time record).
TEST(ElementwiseCandidateCodes, RegistrationKeyIsFirstHostQueryCode) {
  using zorb::Tuple;
  namespace ops = mirelo::reference_ops;
  const auto unary = mirelo::enumerateReferenceSolutions<Tuple<double>, Tuple<double>,
                                                         ops::Unary<double>, 2>();
  ASSERT_EQ(unary.size(), 1u);
  EXPECT_EQ(unary.begin()->first,
            getHashCodeOfBestPerfInstances({MIRELO_R_64F}, {MIRELO_R_64F},
                                           PermutationOpId_t::SCALE, 2, {})[0]);

  const auto trinary =
      mirelo::enumerateReferenceSolutions<Tuple<bhalf_t, bhalf_t, bhalf_t>, Tuple<bhalf_t>,
                                          ops::Trinary<bhalf_t>, 5>();
  ASSERT_EQ(trinary.size(), 1u);
  EXPECT_EQ(trinary.begin()->first,
            recordCode({MIRELO_R_16BF, MIRELO_R_16BF, MIRELO_R_16BF}, {MIRELO_R_16BF},
                       PermutationOpId_t::SCALE, 5, {}));
  EXPECT_EQ(trinary.begin()->second->kernelName(), "ReferencePermutation<5, 1>");
}

// ---------------------------------------------------------------------------
// Registry.

const mirelo::ElementwiseCpuReferenceInstances &registry() {
  return *mirelo::LazySingleton<mirelo::ElementwiseCpuReferenceInstances>::instance();
}

std::vector<int32_t> labels(size_t rank, int32_t first = 'a') {
  std::vector<int32_t> result(rank);
  std::iota(result.begin(), result.end(), first);
  return result;
}

TEST(ElementwiseReferenceRegistry, HostQueryFindsExactlyTheReferenceOfTypesAndRank) {
  EXPECT_EQ(registry().size(), 60u);
  const std::vector<mireloDataType_t> types{MIRELO_R_64F, MIRELO_R_32F, MIRELO_R_16F,
                                            MIRELO_R_16BF};
  for (size_t inputs = 1; inputs <= 3; ++inputs)
    for (mireloDataType_t type : types)
      for (size_t rank = 2; rank <= 6; ++rank) {
        SCOPED_TRACE(std::to_string(inputs) + " inputs, type " + std::to_string(type) +
                     ", rank " + std::to_string(rank));
        const auto found = registry().query(
            std::vector<double>(inputs, 1.0), std::vector<size_t>(rank, 2),
            std::vector<mireloDataType_t>(inputs, type), {type},
            std::vector<std::vector<int32_t>>(inputs, labels(rank)), {labels(rank)},
            std::vector<mireloOperator_t>(inputs, MIRELO_OP_IDENTITY),
            ElementwiseExecutionSpaceType_t::HOST);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->kernelName(), "ReferencePermutation<" + std::to_string(rank) + ", 1>");
      }
}

TEST(ElementwiseReferenceRegistry, QueriesThatNoReferenceAnswers) {
  auto query = [](std::vector<mireloDataType_t> in, mireloDataType_t out, size_t outRank,
                  ElementwiseExecutionSpaceType_t space) {
    return registry()
        .query(std::vector<double>(in.size(), 1.0), {2, 2}, in, {out},
               std::vector<std::vector<int32_t>>(in.size(), labels(2)), {labels(outRank)},
               {MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY}, space)
        .size();
  };
  const auto host = ElementwiseExecutionSpaceType_t::HOST;
  EXPECT_EQ(query({MIRELO_R_32F}, MIRELO_R_32F, 1, host), 0u);
  EXPECT_EQ(query({MIRELO_R_32F}, MIRELO_R_32F, 7, host), 0u);
  EXPECT_EQ(query({MIRELO_R_32F}, MIRELO_R_16F, 2, host), 0u);
  EXPECT_EQ(query({MIRELO_C_32F}, MIRELO_C_32F, 2, host), 0u);
  EXPECT_EQ(query({MIRELO_R_32F}, MIRELO_R_32F, 2, ElementwiseExecutionSpaceType_t::DEVICE), 0u);
  // The rank is the output's, whatever the input's; a label the input lacks
  // still counts.
  EXPECT_EQ(query({MIRELO_R_32F}, MIRELO_R_32F, 3, host), 1u);
}

TEST(ElementwiseReferenceRegistry, FirstRegistrationOfAKeyWins) {
  struct TestRegistry : mirelo::ElementwiseSolutionRegistry {
    using ElementwiseSolutionRegistry::registerSolutions;
  } testRegistry;
  using zorb::Tuple;
  namespace ops = mirelo::reference_ops;
  auto first = mirelo::enumerateReferenceSolutions<Tuple<float>, Tuple<float>,
                                                   ops::Unary<float>, 2>();
  const mirelo::ElementwiseSolution *kept = first.begin()->second.get();
  testRegistry.registerSolutions(std::move(first));
  auto second = mirelo::enumerateReferenceSolutions<Tuple<float>, Tuple<float>,
                                                    ops::Unary<float>, 2>();
  testRegistry.registerSolutions(std::move(second));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(testRegistry.size(), 1u);
  const auto found = testRegistry.query({2.0}, {2, 2}, {MIRELO_R_32F}, {MIRELO_R_32F},
                                        {labels(2)}, {labels(2)}, {MIRELO_OP_IDENTITY},
                                        ElementwiseExecutionSpaceType_t::HOST);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], kept);
}

// A device query asks for the plain-copy instance only when every scalar is
// exactly 1 and every operator the identity; anything else, a NaN scalar
// included, wants the scaling instance. Two solutions filed under the device
// keys of one problem tell the two apart.
TEST(ElementwiseReferenceRegistry, DeviceQueryChoosesPassThroughOnlyForPlainCopies) {
  struct TestRegistry : mirelo::ElementwiseSolutionRegistry {
    using ElementwiseSolutionRegistry::registerSolutions;
  } testRegistry;
  using zorb::Tuple;
  namespace ops = mirelo::reference_ops;
  const std::vector<size_t> lengths{40, 8};
  const std::vector<mireloDataType_t> types{MIRELO_R_32F};
  // Output modes (b, a) of input modes (a, b): positions {1, 0}.
  const InstanceHyperParams chosen =
      mirelo::selectInstanceParams(lengths, {1, 0}, types, types, 2);
  auto keyOf = [&](PermutationOpId_t scale) {
    return getHashCodeOfBestPerfInstances(types, types, scale, 2, chosen)[0];
  };
  auto solutionOfRank2 = [] {
    return std::move(mirelo::enumerateReferenceSolutions<Tuple<float>, Tuple<float>,
                                                         ops::Unary<float>, 2>()
                         .begin()
                         ->second);
  };
  mirelo::ElementwiseSolutionMap solutions;
  solutions.emplace(keyOf(PermutationOpId_t::PASS_THROUGH), solutionOfRank2());
  solutions.emplace(keyOf(PermutationOpId_t::SCALE), solutionOfRank2());
  const mirelo::ElementwiseSolution *passThrough =
      solutions.at(keyOf(PermutationOpId_t::PASS_THROUGH)).get();
  const mirelo::ElementwiseSolution *scale = solutions.at(keyOf(PermutationOpId_t::SCALE)).get();
  testRegistry.registerSolutions(std::move(solutions));

  struct Case {
    std::string name;
    double scalar;
    mireloOperator_t op;
    ElementwiseExecutionSpaceType_t space;
    const mirelo::ElementwiseSolution *expected; // Null: nothing found.
  };
  const auto device = ElementwiseExecutionSpaceType_t::DEVICE;
  const std::vector<Case> cases = {
      {"plain copy", 1.0, MIRELO_OP_IDENTITY, device, passThrough},
      {"scalar 2", 2.0, MIRELO_OP_IDENTITY, device, scale},
      {"scalar NaN", std::numeric_limits<double>::quiet_NaN(), MIRELO_OP_IDENTITY, device, scale},
      {"negation", 1.0, MIRELO_OP_NEG, device, scale},
      {"host plain copy", 1.0, MIRELO_OP_IDENTITY, ElementwiseExecutionSpaceType_t::HOST,
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = testRegistry.query({c.scalar}, lengths, types, types, {{'a', 'b'}},
                                          {{'b', 'a'}}, {c.op, MIRELO_OP_IDENTITY}, c.space);
    if (c.expected == nullptr) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Solutions and their argument set-up.

// The one float rank-2 host solution for B (n, m) = A (m, n), or null when
// the registry does not answer with exactly one.
mirelo::ElementwiseSolution *floatTransposeSolution() {
  const auto found = registry().query({1.0}, {4, 3}, {MIRELO_R_32F}, {MIRELO_R_32F},
                                      {{'m', 'n'}}, {{'n', 'm'}}, {MIRELO_OP_IDENTITY},
                                      ElementwiseExecutionSpaceType_t::HOST);
  return found.size() == 1 ? found[0] : nullptr;
}

// Arguments for B (n, m) = A (m, n) with extents m = 4, n = 3 and packed
// strides in the current convention.
mirelo::ElementwiseArgs packedTransposeArgs(const mirelo::ElementwiseSolution &solution,
                                            const std::vector<float> &a, std::vector<float> &b) {
  return solution.makeArgs({1.0}, {{4, 3}}, {}, {{'m', 'n'}}, {{3, 4}}, {}, {{'n', 'm'}},
                           {MIRELO_OP_IDENTITY}, {a.data()}, {b.data()});
}

TEST(ElementwiseReferenceSolution, SetsUpPermutationInOutputModeOrder) {
  const ScopedStrideOrder rowMajor(false);
  mirelo::ElementwiseSolution *const solution = floatTransposeSolution();
  ASSERT_NE(solution, nullptr);
  std::vector<float> a(12), b(12, -1.0f);
  std::iota(a.begin(), a.end(), 0.0f);
  const auto args = packedTransposeArgs(*solution, a, b);
  ASSERT_TRUE(args.mValid);
  EXPECT_EQ(args.mSize, 12);
  EXPECT_EQ(solution->run(args, StreamConfig{}), 0.0f);
  for (int m = 0; m < 4; ++m)
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(b[n * 4 + m], a[m * 3 + n]);

  // An output with one mode too many, and a stride list shorter than the
  // modes, get the empty record, which does not run.
  const auto tooManyModes = solution->makeArgs({1.0}, {{4, 3}}, {}, {{'m', 'n'}}, {{3, 4, 1}},
                                               {}, {{'n', 'm', 'k'}}, {MIRELO_OP_IDENTITY},
                                               {a.data()}, {b.data()});
  EXPECT_FALSE(tooManyModes.mValid);
  EXPECT_EQ(tooManyModes.mInvokerArgPtr, nullptr);
  EXPECT_EQ(solution->run(tooManyModes, StreamConfig{}), -1.0f);
  const auto shortStrides = solution->makeArgs({1.0}, {{4, 3}}, {{1}}, {{'m', 'n'}}, {{3, 4}},
                                               {}, {{'n', 'm'}}, {MIRELO_OP_IDENTITY},
                                               {a.data()}, {b.data()});
  EXPECT_FALSE(shortStrides.mValid);
}

TEST(ElementwiseReferenceSolution, KernelOfAnotherRankOrKindGivesEmptyRecord) {
  using zorb::Tuple;
  namespace ops = mirelo::reference_ops;
  using WrongKernel = mirelo::ReferencePermutation<Tuple<float>, Tuple<float>,
                                                   ops::Unary<float>, 3>;
  using SolutionOfRank2 = mirelo::ElementwiseSolutionImpl<
      zorb::tensor_operation::device::DeviceElementwise<Tuple<float>, Tuple<float>,
                                                        ops::Unary<float>, 2>>;
  // The solution holds a rank-3 kernel behind the interface of rank 2.
  std::unique_ptr<zorb::tensor_operation::device::BaseOperator> op =
      std::make_unique<WrongKernel>();
  struct Exposed : mirelo::ElementwiseSolution {
    using ElementwiseSolution::ElementwiseSolution;
    mirelo::ElementwiseArgs makeArgs(const std::vector<double> &,
                                     const std::vector<std::vector<size_t>> &,
                                     const std::vector<std::vector<size_t>> &,
                                     const std::vector<std::vector<int>> &,
                                     const std::vector<std::vector<size_t>> &,
                                     const std::vector<std::vector<size_t>> &,
                                     const std::vector<std::vector<int>> &,
                                     const std::vector<mireloOperator_t> &,
                                     const std::vector<const void *> &,
                                     const std::vector<void *> &) const override {
      return {};
    }
  };
  const Exposed holder(std::move(op));
  EXPECT_EQ(holder.kernelName(), "ReferencePermutation<3, 1>");
  EXPECT_EQ(holder.uid(), typeid(WrongKernel).hash_code());

  SolutionOfRank2 solution(std::make_unique<mirelo::ReferencePermutation<
                               Tuple<float>, Tuple<float>, ops::Unary<float>, 2>>());
  float in = 1.0f, out = 0.0f;
  EXPECT_TRUE(solution.makeArgs({1.0}, {{1, 1}}, {}, {{'a', 'b'}}, {{1, 1}}, {}, {{'a', 'b'}},
                                {MIRELO_OP_IDENTITY}, {&in}, {&out})
                  .mValid);
  EXPECT_FALSE(solution.makeArgs({1.0}, {{1, 1, 1}}, {}, {{'a', 'b', 'c'}}, {{1, 1, 1}}, {},
                                 {{'a', 'b', 'c'}}, {MIRELO_OP_IDENTITY}, {&in}, {&out})
                   .mValid);
}

// An input without modes is read at its first element for every output
// element; an input with a mode the output lacks is read at index 0 along it.
TEST(ElementwiseReferenceSolution, InputsWithFewerOrMoreModesThanTheOutput) {
  const ScopedStrideOrder rowMajor(false);
  const auto found = registry().query(
      {1.0, 1.0}, {2, 3}, {MIRELO_R_32F, MIRELO_R_32F}, {MIRELO_R_32F}, {{'a', 'b'}, {}},
      {{'a', 'b'}}, {MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY}, ElementwiseExecutionSpaceType_t::HOST);
  ASSERT_EQ(found.size(), 1u);
  std::vector<float> a(6), c(24), d(6, -1.0f);
  std::iota(a.begin(), a.end(), 0.0f);
  std::iota(c.begin(), c.end(), 100.0f);

  const auto scalarInput = found[0]->makeArgs(
      {1.0, 1.0}, {{2, 3}, {}}, {}, {{'a', 'b'}, {}}, {{2, 3}}, {}, {{'a', 'b'}},
      {MIRELO_OP_ADD, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY}, {a.data(), c.data()}, {d.data()});
  ASSERT_TRUE(scalarInput.mValid);
  EXPECT_EQ(found[0]->run(scalarInput, StreamConfig{}), 0.0f);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(d[i], a[i] + 100.0f) << "element " << i;

  // C has modes (a, x, b), extents (2, 4, 3), packed strides (12, 3, 1).
  const auto extraMode = found[0]->makeArgs(
      {1.0, 1.0}, {{2, 3}, {2, 4, 3}}, {}, {{'a', 'b'}, {'a', 'x', 'b'}}, {{2, 3}}, {},
      {{'a', 'b'}}, {MIRELO_OP_ADD, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY},
      {a.data(), c.data()}, {d.data()});
  ASSERT_TRUE(extraMode.mValid);
  EXPECT_EQ(found[0]->run(extraMode, StreamConfig{}), 0.0f);
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 3; ++j)
      EXPECT_EQ(d[i * 3 + j], a[i * 3 + j] + c[i * 12 + j]) << "element " << i << ", " << j;

  // Given strides are used as they are; an empty entry makes only that input
  // packed. A is laid out column-wise (1, 2), C packed row-wise (3, 1).
  const auto mixedStrides = found[0]->makeArgs(
      {1.0, 1.0}, {{2, 3}, {2, 3}}, {{1, 2}, {}}, {{'a', 'b'}, {'a', 'b'}}, {{2, 3}}, {},
      {{'a', 'b'}}, {MIRELO_OP_ADD, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY},
      {a.data(), c.data()}, {d.data()});
  ASSERT_TRUE(mixedStrides.mValid);
  found[0]->run(mixedStrides, StreamConfig{});
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 3; ++j)
      EXPECT_EQ(d[i * 3 + j], a[i + 2 * j] + c[i * 3 + j]) << "element " << i << ", " << j;
}

// Packed strides follow the library's convention: with column-major strides
// A (m, n) of extents (4, 3) is laid out with strides (1, 4), and B (n, m)
// with strides (1, 3).
TEST(ElementwiseReferenceSolution, PackedStridesFollowColumnMajorOption) {
  const ScopedStrideOrder colMajor(true);
  mirelo::ElementwiseSolution *const solution = floatTransposeSolution();
  ASSERT_NE(solution, nullptr);
  std::vector<float> a(12), b(12, -1.0f);
  std::iota(a.begin(), a.end(), 0.0f);
  const auto args = packedTransposeArgs(*solution, a, b);
  ASSERT_TRUE(args.mValid);
  solution->run(args, StreamConfig{});
  for (int m = 0; m < 4; ++m)
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(b[n + m * 3], a[m + n * 4]) << "m " << m << ", n " << n;
}

// ---------------------------------------------------------------------------
// The reference kernel's index walk.

// Records the input elements in the order the kernel hands them over.
struct RecordingOp {
  std::vector<float> *visited = nullptr;
  void operator()(float &y, const float &x) const {
    visited->push_back(x);
    y = x;
  }
};

using RecordingKernel =
    mirelo::ReferencePermutation<zorb::Tuple<float>, zorb::Tuple<float>, RecordingOp, 2>;

std::vector<float> visitOrder(std::array<zorb::index_t, 2> lengths,
                              std::array<zorb::index_t, 2> inStrides,
                              std::array<zorb::index_t, 2> outStrides, std::vector<float> &out) {
  std::vector<float> in(6);
  std::iota(in.begin(), in.end(), 0.0f);
  std::vector<float> visited;
  RecordingKernel kernel;
  const auto arg = kernel.MakeArgumentPointer(lengths, {inStrides}, {outStrides}, {in.data()},
                                              {out.data()}, RecordingOp{&visited});
  EXPECT_TRUE(kernel.IsSupportedArgument(arg.get()));
  EXPECT_EQ(kernel.MakeInvokerPointer()->Run(arg.get(), StreamConfig{}), 0.0f);
  return visited;
}

TEST(ElementwiseReferenceKernel, WalksOutputIndexSpaceLastDimensionFastest) {
  std::vector<float> out(6, -1.0f);
  // Lengths (2, 3): (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
  EXPECT_EQ(visitOrder({2, 3}, {3, 1}, {3, 1}, out), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  // A transpose: output[i + 2j] = input[3i + j].
  EXPECT_EQ(visitOrder({2, 3}, {3, 1}, {1, 2}, out), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(out, (std::vector<float>{0, 3, 1, 4, 2, 5}));
  // Column-wise input strides show the walk order in the values read.
  EXPECT_EQ(visitOrder({2, 3}, {1, 2}, {3, 1}, out), (std::vector<float>{0, 2, 4, 1, 3, 5}));

  // An output stride of 0 keeps the last element visited along it.
  std::fill(out.begin(), out.end(), -1.0f);
  visitOrder({2, 3}, {3, 1}, {1, 0}, out);
  EXPECT_EQ(out, (std::vector<float>{2, 5, -1, -1, -1, -1}));

  // A zero length anywhere: nothing is visited or written.
  std::fill(out.begin(), out.end(), -1.0f);
  EXPECT_TRUE(visitOrder({2, 0}, {3, 1}, {3, 1}, out).empty());
  EXPECT_TRUE(visitOrder({0, 3}, {3, 1}, {3, 1}, out).empty());
  EXPECT_EQ(out, std::vector<float>(6, -1.0f));
}

TEST(ElementwiseReferenceKernel, RefusesArgumentOfAnotherKernel) {
  using zorb::Tuple;
  namespace ops = mirelo::reference_ops;
  mirelo::ReferencePermutation<Tuple<float>, Tuple<float>, ops::Unary<float>, 3> other;
  float in = 1.0f, out = 0.0f;
  const auto foreign = other.MakeArgumentPointer(
      {1, 1, 1}, {{{0, 0, 0}}}, {{{0, 0, 0}}}, {&in}, {&out},
      ops::Unary<float>(zorb::tensor_operation::element_wise::MireloUnaryOp(MIRELO_OP_IDENTITY),
                        zorb::tensor_operation::element_wise::Scale(2.0f)));
  RecordingKernel kernel;
  EXPECT_EQ(kernel.MakeInvokerPointer()->Run(foreign.get(), StreamConfig{}), -1.0f);
  EXPECT_EQ(out, 0.0f);
  EXPECT_EQ(other.MakeInvokerPointer()->Run(foreign.get(), StreamConfig{}), 0.0f);
  EXPECT_EQ(out, 2.0f);
}

// ---------------------------------------------------------------------------
// Entry points against plain loops.

template <typename T> float toFloat(T value) { return type_convert<float>(value); }
template <> float toFloat<double>(double value) { return static_cast<float>(value); }
template <typename T> T fromFloat(float value) { return type_convert<T>(value); }

template <typename T> mireloDataType_t dataTypeOf();
template <> mireloDataType_t dataTypeOf<double>() { return MIRELO_R_64F; }
template <> mireloDataType_t dataTypeOf<float>() { return MIRELO_R_32F; }
template <> mireloDataType_t dataTypeOf<half_t>() { return MIRELO_R_16F; }
template <> mireloDataType_t dataTypeOf<bhalf_t>() { return MIRELO_R_16BF; }

template <typename C> C applyUnary(mireloOperator_t op, C x) {
  switch (op) {
  case MIRELO_OP_IDENTITY:
    return x;
  case MIRELO_OP_NEG:
    return -x;
  case MIRELO_OP_ABS:
    return std::fabs(x);
  case MIRELO_OP_EXP:
    return std::exp(x);
  case MIRELO_OP_RELU:
    return x > C(0) ? x : C(0);
  case MIRELO_OP_SIN:
    return std::sin(x);
  default:
    ADD_FAILURE() << "unary operator " << testing::PrintToString(op) << " has no expectation";
    return x;
  }
}

template <typename C> C applyBinary(mireloOperator_t op, C x0, C x1) {
  switch (op) {
  case MIRELO_OP_ADD:
    return x0 + x1;
  case MIRELO_OP_MUL:
    return x0 * x1;
  case MIRELO_OP_MAX:
    return x0 > x1 ? x0 : x1;
  case MIRELO_OP_MIN:
    return x0 < x1 ? x0 : x1;
  default:
    ADD_FAILURE() << "binary operator " << testing::PrintToString(op) << " has no expectation";
    return x0;
  }
}

// Each stage of the kernels ends in the element type: double computes in
// double, the other types in single precision, narrowed after every stage.
template <typename T> struct Staged {
  static T unary(mireloOperator_t op, T x) { return fromFloat<T>(applyUnary(op, toFloat(x))); }
  static T scale(double alpha, T x) {
    const float factor = static_cast<float>(alpha);
    if constexpr (std::is_same_v<T, half_t>) // The factor is rounded to half first.
      return fromFloat<T>(toFloat(fromFloat<half_t>(factor)) * toFloat(x));
    else
      return fromFloat<T>(factor * toFloat(x));
  }
  static T binary(mireloOperator_t op, T x0, T x1) {
    return fromFloat<T>(applyBinary(op, toFloat(x0), toFloat(x1)));
  }
};
template <> struct Staged<double> {
  static double unary(mireloOperator_t op, double x) { return applyUnary(op, x); }
  static double scale(double alpha, double x) { return alpha * x; }
  static double binary(mireloOperator_t op, double x0, double x1) {
    return applyBinary(op, x0, x1);
  }
};
template <> struct Staged<float> {
  static float unary(mireloOperator_t op, float x) { return applyUnary(op, x); }
  static float scale(double alpha, float x) { return static_cast<float>(alpha) * x; }
  static float binary(mireloOperator_t op, float x0, float x1) {
    return applyBinary(op, x0, x1);
  }
};

// A tensor laid out over the labels it has, with data a wrong index or
// operand would show.
template <typename T> struct HostTensor {
  std::vector<int32_t> modes;
  std::vector<size_t> strides; // Those the layout uses, in the tensor's order.
  mireloTensorDescriptor desc;
  std::vector<T> data;

  // `padding` widens each stride beyond packed; strides are then given in
  // the descriptor. Without padding the descriptor carries no strides and
  // the layout follows `colMajor`, as the library derives it.
  HostTensor(std::vector<int32_t> tensorModes, const std::vector<size_t> &lengths,
             size_t padding, bool colMajor, int seed)
      : modes(std::move(tensorModes)), strides(lengths.size()) {
    size_t stride = 1;
    for (size_t k = 0; k < lengths.size(); ++k) {
      const size_t d = colMajor ? k : lengths.size() - 1 - k;
      strides[d] = stride;
      stride *= lengths[d] + padding;
    }
    desc = {dataTypeOf<T>(), lengths, padding > 0 ? strides : std::vector<size_t>{}, 0};
    data.resize(stride);
    for (size_t i = 0; i < data.size(); ++i) // Multiples of 1/8 in [-3, 3]: exact in bfloat16.
      data[i] = fromFloat<T>(static_cast<float>(static_cast<int>((i * 7 + seed * 13) % 49) - 24) / 8.0f);
  }

  // The element at the output index `index` whose modes are `outModes`;
  // modes the output lacks are read at index 0.
  T at(const std::vector<size_t> &index, const std::vector<int32_t> &outModes) const {
    size_t offset = 0;
    for (size_t k = 0; k < modes.size(); ++k)
      for (size_t d = 0; d < outModes.size(); ++d)
        if (outModes[d] == modes[k]) {
          offset += index[d] * strides[k];
          break;
        }
    return data[offset];
  }
};

enum class Kind { Permute, Binary, Trinary };

struct ReferenceCase {
  std::string name;
  Kind kind;
  mireloDataType_t type;
  size_t rank;
  bool colMajor;
  size_t padding;         // 0: packed, no strides in the descriptors.
  bool rotateOutput;      // Output modes in another order than A's.
  bool lastInputLacksMode; // The last input is broadcast along A's first mode.
  std::vector<mireloOperator_t> unaryOps; // One per input.
  std::vector<mireloOperator_t> binaryOps; // Inner first: opAC, or opAB then opABC.
  std::vector<double> scalars;             // alpha, (beta,) gamma.
  // The input given without modes, extents or strides and with a null mode
  // array: a scalar read at its one element for every output element.
  int modelessInput = -1;
  // The scalar passed as a null pointer, which counts as 0, or -1.
  int nullScalar = -1;
};

void PrintTo(const ReferenceCase &c, std::ostream *os) { *os << c.name; }

class ElementwiseReferenceAgainstLoops : public testing::TestWithParam<ReferenceCase> {
protected:
  template <typename T> void check() {
    const ReferenceCase &c = GetParam();
    const ScopedStrideOrder order(c.colMajor);
    const std::vector<size_t> extents = {3, 4, 2, 5, 2, 3};
    const std::vector<size_t> lengths(extents.begin(), extents.begin() + c.rank);
    const std::vector<int32_t> inModes = labels(c.rank);
    std::vector<int32_t> outModes = inModes;
    std::vector<size_t> outLengths = lengths;
    if (c.rotateOutput) {
      std::rotate(outModes.begin(), outModes.begin() + 1, outModes.end());
      std::rotate(outLengths.begin(), outLengths.begin() + 1, outLengths.end());
    }

    const size_t numInputs = c.kind == Kind::Permute ? 1 : c.kind == Kind::Binary ? 2 : 3;
    std::vector<HostTensor<T>> inputs;
    for (size_t i = 0; i < numInputs; ++i) {
      std::vector<int32_t> modes = inModes;
      std::vector<size_t> ownLengths = lengths;
      if (static_cast<int>(i) == c.modelessInput) {
        modes.clear();
        ownLengths.clear();
      } else if (c.lastInputLacksMode && i + 1 == numInputs) {
        modes.erase(modes.begin());
        ownLengths.erase(ownLengths.begin());
        // Its remaining modes come in reverse order, so its strides must be
        // matched by label and not by position.
        std::reverse(modes.begin(), modes.end());
        std::reverse(ownLengths.begin(), ownLengths.end());
      }
      inputs.emplace_back(modes, ownLengths, c.padding, c.colMajor, static_cast<int>(i) + 1);
    }
    HostTensor<T> output(outModes, outLengths, c.padding, c.colMajor, 7);

    // The expected output: every element the output's index space reaches is
    // recomputed; padding keeps its previous contents.
    std::vector<T> expected = output.data;
    std::vector<size_t> index(c.rank, 0);
    const size_t count = std::accumulate(outLengths.begin(), outLengths.end(), size_t(1),
                                         std::multiplies<size_t>());
    auto scalarOf = [&c](size_t i) {
      return static_cast<int>(i) == c.nullScalar ? 0.0 : c.scalars[i];
    };
    for (size_t n = 0; n < count; ++n) {
      std::vector<T> operands;
      for (size_t i = 0; i < numInputs; ++i)
        operands.push_back(Staged<T>::scale(
            scalarOf(i), Staged<T>::unary(c.unaryOps[i], inputs[i].at(index, outModes))));
      T value = operands[0];
      for (size_t i = 1; i < numInputs; ++i)
        value = Staged<T>::binary(c.binaryOps[i - 1], value, operands[i]);
      size_t offset = 0;
      for (size_t d = 0; d < c.rank; ++d)
        offset += index[d] * output.strides[d];
      expected[offset] = value;
      for (size_t d = c.rank; d-- > 0;) {
        if (++index[d] < outLengths[d])
          break;
        index[d] = 0;
      }
    }

    // The scalars travel in double precision.
    const mireloDataType_t scalarType = MIRELO_R_64F;
    mireloStatus_t status = MIRELO_STATUS_NOT_SUPPORTED;
    auto &in = inputs;
    // A tensor without modes hands over no mode array at all.
    auto modesOf = [](const HostTensor<T> &t) { return t.modes.empty() ? nullptr : t.modes.data(); };
    auto scalar = [&c](size_t i) -> const double * {
      return static_cast<int>(i) == c.nullScalar ? nullptr : &c.scalars[i];
    };
    switch (c.kind) {
    case Kind::Permute:
      status = mireloElementwisePermuteReference(
          scalar(0), in[0].data.data(), &in[0].desc, modesOf(in[0]), c.unaryOps[0],
          output.data.data(), &output.desc, output.modes.data(), scalarType, nullptr);
      break;
    case Kind::Binary:
      status = mireloElementwiseBinaryOpReference(
          scalar(0), in[0].data.data(), &in[0].desc, modesOf(in[0]), c.unaryOps[0],
          scalar(1), in[1].data.data(), &in[1].desc, modesOf(in[1]), c.unaryOps[1],
          output.data.data(), &output.desc, output.modes.data(), c.binaryOps[0], scalarType,
          nullptr);
      break;
    case Kind::Trinary:
      status = mireloElementwiseTrinaryOpReference(
          scalar(0), in[0].data.data(), &in[0].desc, modesOf(in[0]), c.unaryOps[0],
          scalar(1), in[1].data.data(), &in[1].desc, modesOf(in[1]), c.unaryOps[1],
          scalar(2), in[2].data.data(), &in[2].desc, modesOf(in[2]), c.unaryOps[2],
          output.data.data(), &output.desc, output.modes.data(), c.binaryOps[0],
          c.binaryOps[1], scalarType, nullptr);
      break;
    }
    ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);
    size_t mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (std::memcmp(&expected[i], &output.data[i], sizeof(T)) != 0 && mismatches++ < 5)
        ADD_FAILURE() << "element " << i << ": expected " << toFloat(expected[i]) << ", got "
                      << toFloat(output.data[i]);
    EXPECT_EQ(mismatches, 0u);
  }
};

TEST_P(ElementwiseReferenceAgainstLoops, MatchesPlainLoop) {
  switch (GetParam().type) {
  case MIRELO_R_64F:
    return check<double>();
  case MIRELO_R_32F:
    return check<float>();
  case MIRELO_R_16F:
    return check<half_t>();
  case MIRELO_R_16BF:
    return check<bhalf_t>();
  default:
    FAIL() << "no element type for data type " << GetParam().type;
  }
}

constexpr mireloOperator_t kId = MIRELO_OP_IDENTITY;
constexpr bool kColMajor = true;
constexpr bool kRowMajor = false;

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementwiseReferenceAgainstLoops,
    testing::Values(
        // name, kind, type, rank, colMajor, padding, rotate, broadcast, unary, binary, scalars
        ReferenceCase{"PermuteFloatRank2", Kind::Permute, MIRELO_R_32F, 2, kRowMajor, 0, true,
                      false, {kId}, {}, {2.0}},
        ReferenceCase{"PermuteDoubleRank3Strided", Kind::Permute, MIRELO_R_64F, 3, kColMajor, 1,
                      true, false, {MIRELO_OP_NEG}, {}, {0.1}},
        ReferenceCase{"PermuteHalfRank4", Kind::Permute, MIRELO_R_16F, 4, kRowMajor, 0, true,
                      false, {MIRELO_OP_EXP}, {}, {0.1}},
        ReferenceCase{"PermuteBfloatRank5Strided", Kind::Permute, MIRELO_R_16BF, 5, kRowMajor, 2,
                      true, false, {MIRELO_OP_SIN}, {}, {1.5}},
        ReferenceCase{"PermuteFloatRank6", Kind::Permute, MIRELO_R_32F, 6, kColMajor, 0, true,
                      false, {MIRELO_OP_RELU}, {}, {-0.75}},
        ReferenceCase{"BinaryAddFloatRank2Broadcast", Kind::Binary, MIRELO_R_32F, 2, kColMajor, 0,
                      false, true, {kId, MIRELO_OP_ABS}, {MIRELO_OP_ADD}, {1.25, -0.5}},
        ReferenceCase{"BinaryMulDoubleRank3", Kind::Binary, MIRELO_R_64F, 3, kRowMajor, 1, true,
                      false, {MIRELO_OP_EXP, kId}, {MIRELO_OP_MUL}, {0.3, 0.7}},
        ReferenceCase{"BinaryMaxHalfRank4Broadcast", Kind::Binary, MIRELO_R_16F, 4, kColMajor, 1,
                      true, true, {kId, MIRELO_OP_NEG}, {MIRELO_OP_MAX}, {0.1, 2.0}},
        ReferenceCase{"BinaryMinBfloatRank5", Kind::Binary, MIRELO_R_16BF, 5, kRowMajor, 0, true,
                      false, {MIRELO_OP_ABS, kId}, {MIRELO_OP_MIN}, {1.0, 0.3}},
        ReferenceCase{"BinaryAddDoubleRank6Broadcast", Kind::Binary, MIRELO_R_64F, 6, kColMajor,
                      0, true, true, {kId, kId}, {MIRELO_OP_ADD}, {1.0, 1.0}},
        ReferenceCase{"TrinaryAddThenMulFloatRank2", Kind::Trinary, MIRELO_R_32F, 2, kRowMajor, 1,
                      true, false, {kId, kId, kId}, {MIRELO_OP_ADD, MIRELO_OP_MUL},
                      {1.0, 1.0, 1.0}},
        ReferenceCase{"TrinaryMulThenAddFloatRank2", Kind::Trinary, MIRELO_R_32F, 2, kRowMajor, 1,
                      true, false, {kId, kId, kId}, {MIRELO_OP_MUL, MIRELO_OP_ADD},
                      {1.0, 1.0, 1.0}},
        ReferenceCase{"TrinaryAddThenMaxHalfRank3Broadcast", Kind::Trinary, MIRELO_R_16F, 3,
                      kColMajor, 0, true, true, {MIRELO_OP_NEG, kId, MIRELO_OP_ABS},
                      {MIRELO_OP_ADD, MIRELO_OP_MAX}, {0.5, 0.1, 3.0}},
        ReferenceCase{"TrinaryMinThenMulBfloatRank4", Kind::Trinary, MIRELO_R_16BF, 4, kRowMajor,
                      1, false, false, {kId, MIRELO_OP_EXP, kId},
                      {MIRELO_OP_MIN, MIRELO_OP_MUL}, {0.7, 1.0, -1.25}},
        ReferenceCase{"TrinaryMulThenAddDoubleRank5Broadcast", Kind::Trinary, MIRELO_R_64F, 5,
                      kColMajor, 1, true, true, {kId, MIRELO_OP_SIN, kId},
                      {MIRELO_OP_MUL, MIRELO_OP_ADD}, {0.1, 0.2, 0.3}},
        ReferenceCase{"TrinaryAddThenMinFloatRank6", Kind::Trinary, MIRELO_R_32F, 6, kRowMajor, 0,
                      true, false, {MIRELO_OP_RELU, kId, kId}, {MIRELO_OP_ADD, MIRELO_OP_MIN},
                      {1.0, -1.0, 0.5}},
        // An input without modes in every slot of every entry point: its one
        // element, under its operator and scalar, meets every output element.
        ReferenceCase{"PermuteModelessFloatRank3", Kind::Permute, MIRELO_R_32F, 3, kRowMajor, 0,
                      true, false, {MIRELO_OP_NEG}, {}, {-1.5}, 0},
        ReferenceCase{"BinaryModelessFirstHalfRank2", Kind::Binary, MIRELO_R_16F, 2, kColMajor, 1,
                      true, false, {MIRELO_OP_ABS, kId}, {MIRELO_OP_MUL}, {0.5, 2.0}, 0},
        ReferenceCase{"BinaryModelessSecondBfloatRank5", Kind::Binary, MIRELO_R_16BF, 5,
                      kRowMajor, 0, false, false, {kId, MIRELO_OP_NEG}, {MIRELO_OP_MAX},
                      {1.0, 1.5}, 1},
        ReferenceCase{"TrinaryModelessFirstDoubleRank3", Kind::Trinary, MIRELO_R_64F, 3,
                      kColMajor, 1, true, true, {MIRELO_OP_EXP, kId, kId},
                      {MIRELO_OP_ADD, MIRELO_OP_MUL}, {0.25, -1.0, 2.0}, 0},
        ReferenceCase{"TrinaryModelessMiddleFloatRank4", Kind::Trinary, MIRELO_R_32F, 4,
                      kRowMajor, 0, true, false, {kId, MIRELO_OP_NEG, kId},
                      {MIRELO_OP_MIN, MIRELO_OP_ADD}, {1.0, 0.5, -0.75}, 1},
        ReferenceCase{"TrinaryModelessLastHalfRank6", Kind::Trinary, MIRELO_R_16F, 6, kColMajor,
                      0, false, false, {kId, MIRELO_OP_ABS, MIRELO_OP_NEG},
                      {MIRELO_OP_MUL, MIRELO_OP_MAX}, {0.5, 1.0, 2.0}, 2},
        // Every scalar of every entry point given as a null pointer: it counts
        // as 0, so its operand is a zero of the operand's sign.
        ReferenceCase{"PermuteNullAlpha", Kind::Permute, MIRELO_R_32F, 3, kRowMajor, 0, true,
                      false, {MIRELO_OP_NEG}, {}, {2.0}, -1, 0},
        ReferenceCase{"BinaryNullAlpha", Kind::Binary, MIRELO_R_16F, 2, kColMajor, 0, true,
                      false, {kId, MIRELO_OP_ABS}, {MIRELO_OP_ADD}, {1.5, -0.5}, -1, 0},
        ReferenceCase{"BinaryNullGamma", Kind::Binary, MIRELO_R_64F, 3, kRowMajor, 1, true,
                      true, {MIRELO_OP_EXP, kId}, {MIRELO_OP_MAX}, {0.5, 2.0}, -1, 1},
        ReferenceCase{"TrinaryNullAlpha", Kind::Trinary, MIRELO_R_16BF, 4, kRowMajor, 0, true,
                      false, {kId, kId, MIRELO_OP_NEG}, {MIRELO_OP_ADD, MIRELO_OP_MAX},
                      {1.0, 0.5, 2.0}, -1, 0},
        ReferenceCase{"TrinaryNullBeta", Kind::Trinary, MIRELO_R_32F, 5, kColMajor, 1, true,
                      false, {kId, MIRELO_OP_ABS, kId}, {MIRELO_OP_MUL, MIRELO_OP_ADD},
                      {1.0, 0.5, -1.25}, -1, 1},
        ReferenceCase{"TrinaryNullGamma", Kind::Trinary, MIRELO_R_64F, 2, kRowMajor, 0, false,
                      true, {kId, kId, kId}, {MIRELO_OP_ADD, MIRELO_OP_MIN}, {0.75, -1.0, 3.0},
                      -1, 2}),
    [](const testing::TestParamInfo<ReferenceCase> &info) { return info.param.name; });

// Fixed results that pin the semantics independently of the loops above.
TEST(ElementwiseReferenceEntryPoints, PinnedResults) {
  const std::vector<int32_t> modes{'m', 'n'};
  mireloTensorDescriptor desc{MIRELO_R_32F, {1, 2}, {}, 0};

  // The inner operator joins A and B, the outer one joins that with C.
  const float a[2] = {1, 2}, b[2] = {3, 4}, c[2] = {5, 6};
  float d[2] = {0, 0};
  const float one = 1.0f;
  auto trinary = [&](mireloOperator_t opAB, mireloOperator_t opABC) {
    return mireloElementwiseTrinaryOpReference(
        &one, a, &desc, modes.data(), kId, &one, b, &desc, modes.data(), kId, &one, c, &desc,
        modes.data(), kId, d, &desc, modes.data(), opAB, opABC, MIRELO_R_32F, nullptr);
  };
  ASSERT_EQ(trinary(MIRELO_OP_ADD, MIRELO_OP_MUL), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d[0], 20.0f);
  EXPECT_EQ(d[1], 36.0f);
  ASSERT_EQ(trinary(MIRELO_OP_MUL, MIRELO_OP_ADD), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d[0], 8.0f);
  EXPECT_EQ(d[1], 14.0f);

  // MAX and MIN of zeros of different sign answer the second operand in
  // either order: x0 only when it compares strictly greater (or less).
  const float signedZeros[2] = {0.0f, -0.0f}, flippedZeros[2] = {-0.0f, 0.0f};
  for (mireloOperator_t op : {MIRELO_OP_MAX, MIRELO_OP_MIN}) {
    SCOPED_TRACE(mirelo::opTypeToString(op));
    float zeros[2] = {1.0f, 1.0f};
    ASSERT_EQ(mireloElementwiseBinaryOpReference(&one, signedZeros, &desc, modes.data(), kId,
                                                 &one, flippedZeros, &desc, modes.data(), kId,
                                                 zeros, &desc, modes.data(), op, MIRELO_R_32F,
                                                 nullptr),
              MIRELO_STATUS_SUCCESS);
    EXPECT_TRUE(zeros[0] == 0.0f && std::signbit(zeros[0])) << zeros[0];
    EXPECT_TRUE(zeros[1] == 0.0f && !std::signbit(zeros[1])) << zeros[1];
  }

  // The stream is not used, not even looked at: an invalid one changes nothing.
  float dOnStream[2] = {0, 0};
  ASSERT_EQ(mireloElementwisePermuteReference(&one, a, &desc, modes.data(), MIRELO_OP_NEG,
                                              dOnStream, &desc, modes.data(), MIRELO_R_32F,
                                              reinterpret_cast<nuvStream_t>(uintptr_t{0x10})),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(dOnStream[0], -1.0f);
  EXPECT_EQ(dOnStream[1], -2.0f);

  // A null alpha counts as 0: D = gamma * C.
  const float gamma = 2.0f;
  ASSERT_EQ(mireloElementwiseBinaryOpReference(nullptr, a, &desc, modes.data(), kId, &gamma, c,
                                               &desc, modes.data(), kId, d, &desc, modes.data(),
                                               MIRELO_OP_ADD, MIRELO_R_32F, nullptr),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d[0], 10.0f);
  EXPECT_EQ(d[1], 12.0f);

  // Half rounds the factor 0.1 to half before multiplying; bfloat16 does not.
  // The half scalar type reads alpha as a half value.
  const half_t alphaHalf = type_convert<half_t>(0.1f);
  mireloTensorDescriptor halfDesc{MIRELO_R_16F, {1, 1}, {}, 0};
  const half_t x = type_convert<half_t>(3.0f);
  half_t y = type_convert<half_t>(0.0f);
  ASSERT_EQ(mireloElementwisePermuteReference(&alphaHalf, &x, &halfDesc, modes.data(), kId, &y,
                                              &halfDesc, modes.data(), MIRELO_R_16F, nullptr),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(type_convert<float>(y), 0.2998046875f);

  const float alpha = 0.1f;
  mireloTensorDescriptor bfDesc{MIRELO_R_16BF, {1, 1}, {}, 0};
  const bhalf_t bx = type_convert<bhalf_t>(3.0f);
  bhalf_t by = type_convert<bhalf_t>(0.0f);
  ASSERT_EQ(mireloElementwisePermuteReference(&alpha, &bx, &bfDesc, modes.data(), kId, &by,
                                              &bfDesc, modes.data(), MIRELO_R_32F, nullptr),
            MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(type_convert<float>(by), 0.30078125f);
}

// ---------------------------------------------------------------------------
// Refused problems leave the output exactly as it was.

struct BinaryProblem {
  mireloTensorDescriptor descA{MIRELO_R_32F, {3, 4}, {}, 0};
  mireloTensorDescriptor descC{MIRELO_R_32F, {4, 3}, {}, 0};
  mireloTensorDescriptor descD{MIRELO_R_32F, {3, 4}, {}, 0};
  std::vector<int32_t> modeA{'m', 'n'}, modeC{'n', 'm'}, modeD{'m', 'n'};
  mireloTensorDescriptor *pA = &descA, *pC = &descC, *pD = &descD;
  const int32_t *pModeA = modeA.data(), *pModeC = modeC.data(), *pModeD = modeD.data();
  std::vector<float> a = values(1), c = values(2);
  const void *dataA = a.data(), *dataC = c.data();
  mireloOperator_t opAC = MIRELO_OP_ADD;
  mireloDataType_t typeScalar = MIRELO_R_64F;

  // Scalars are stored in 16 bytes so that every scalar type reads inside
  // them.
  mireloStatus_t run(std::vector<float> &d) const {
    const double alpha[2] = {1.5, 0.0}, gamma[2] = {-2.0, 0.0};
    return mireloElementwiseBinaryOpReference(alpha, dataA, pA, pModeA, MIRELO_OP_IDENTITY,
                                              gamma, dataC, pC, pModeC, MIRELO_OP_IDENTITY,
                                              d.data(), pD, pModeD, opAC, typeScalar, nullptr);
  }

  static std::vector<float> values(int seed) {
    std::vector<float> v(64);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<float>((i * 5 + seed) % 17) - 8.0f;
    return v;
  }
};

struct RefusedCase {
  std::string name;
  mireloStatus_t status;
  // Changes a valid binary float problem of rank 2 into the refused one.
  std::function<void(BinaryProblem &)> spoil;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class ElementwiseReferenceRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(ElementwiseReferenceRefuses, LeavesOutputUntouched) {
  BinaryProblem p;
  GetParam().spoil(p);
  std::vector<float> d = BinaryProblem::values(3);
  const std::vector<float> before = d;
  EXPECT_EQ(p.run(d), GetParam().status);
  EXPECT_EQ(std::memcmp(d.data(), before.data(), d.size() * sizeof(float)), 0);
}

// The problem every refused case starts from runs.
TEST(ElementwiseReferenceRefusesBase, UnspoiledProblemRuns) {
  const ScopedStrideOrder rowMajor(false);
  BinaryProblem p;
  std::vector<float> d = BinaryProblem::values(3);
  ASSERT_EQ(p.run(d), MIRELO_STATUS_SUCCESS);
  for (size_t m = 0; m < 3; ++m)
    for (size_t n = 0; n < 4; ++n)
      EXPECT_EQ(d[m * 4 + n], 1.5f * p.a[m * 4 + n] - 2.0f * p.c[n * 3 + m]);
}

// An input without modes comes with a null mode array and is read at its
// one element for every element of the output; its data must be given.
TEST(ElementwiseReferenceRefusesBase, ModelessInputWithNullModeArrayIsBroadcast) {
  const ScopedStrideOrder rowMajor(false);
  BinaryProblem p;
  p.descC.mLengths = {};
  p.pModeC = nullptr;
  std::vector<float> d = BinaryProblem::values(3);
  ASSERT_EQ(p.run(d), MIRELO_STATUS_SUCCESS);
  for (size_t i = 0; i < 12; ++i)
    EXPECT_EQ(d[i], 1.5f * p.a[i] - 2.0f * p.c[0]) << "element " << i;
}

// An empty output whose inputs agree with it is a problem with nothing to
// do: it succeeds without reading or writing, even without data.
TEST(ElementwiseReferenceRefusesBase, EmptyOutputSucceedsWithoutWriting) {
  BinaryProblem p;
  p.descA.mLengths = p.descD.mLengths = {0, 4};
  p.descC.mLengths = {4, 0};
  std::vector<float> d = BinaryProblem::values(3);
  const std::vector<float> before = d;
  EXPECT_EQ(p.run(d), MIRELO_STATUS_SUCCESS);
  p.dataA = p.dataC = nullptr;
  EXPECT_EQ(p.run(d), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d, before);
}

constexpr size_t kBeyondIndex = size_t(1) << 31;
constexpr size_t kIndexMax = kBeyondIndex - 1;

// The kernels index in 32-bit signed arithmetic. Whether a problem stays
// within it is decided before any kernel runs, so the last accepted value of
// each limit can be checked without memory for it: the set-up's check
// answers for the shapes alone.
TEST(ElementwiseIndexLimits, LastAcceptedAndFirstRefusedValueOfEachLimit) {
  using mirelo::ElementwiseProblemCheck;
  struct Case {
    const char *name;
    std::vector<size_t> outLengths, outStrides, inLengths, inStrides;
    ElementwiseProblemCheck expected;
  };
  const auto accepted = ElementwiseProblemCheck::Addressable;
  const auto refused = ElementwiseProblemCheck::Unaddressable;
  const std::vector<size_t> packed;
  // Offsets of extents (3, 4): the largest is 2 * s0 + 3 * s1.
  const Case cases[] = {
      {"output offset 2^31 - 1", {3, 4}, {2, 715827881}, {3, 4}, packed, accepted},
      {"output offset 2^31", {3, 4}, {1, 715827882}, {3, 4}, packed, refused},
      {"input offset 2^31 - 1", {3, 4}, packed, {3, 4}, {2, 715827881}, accepted},
      {"input offset 2^31", {3, 4}, packed, {3, 4}, {1, 715827882}, refused},
      // 2^31 - 1 is prime: only an extent of 1 beside it gives that count.
      {"element count 2^31 - 1", {kIndexMax, 1}, packed, {kIndexMax, 1}, packed, accepted},
      {"element count 2^31", {65536, 32768}, packed, {65536, 32768}, packed, refused},
      {"extent 2^31 - 1 of an empty output", {0, kIndexMax}, packed, {0, kIndexMax}, packed,
       accepted},
      {"extent 2^31 of an empty output", {0, kBeyondIndex}, packed, {0, kBeyondIndex}, packed,
       refused},
      // Along an extent of 1 a stride moves nothing, but the kernel is
      // handed it as an index all the same.
      {"stride 2^31 - 1", {1, 4}, {kIndexMax, 1}, {1, 4}, {kIndexMax, 1}, accepted},
      {"output stride 2^31", {1, 4}, {kBeyondIndex, 1}, {1, 4}, packed, refused},
      {"input stride 2^31", {1, 4}, packed, {1, 4}, {kBeyondIndex, 1}, refused},
  };
  const std::vector<int> modes{'m', 'n'};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mirelo::checkElementwiseProblem({c.inLengths}, {c.inStrides}, {modes},
                                              c.outLengths, c.outStrides, modes, 1,
                                              /*isColMajorStrides=*/false),
              c.expected);
  }
}

// Through an entry point: strides of 2^31 - 1 along extents of 1 run, and
// address only the elements there are; 2^31 is refused before anything is
// written.
TEST(ElementwiseIndexLimits, StrideAtTheEdgeAlongAUnitExtentRunsThroughTheEntryPoint) {
  BinaryProblem p;
  p.descA = {MIRELO_R_32F, {1, 4}, {kIndexMax, 1}, 0};
  p.descC = {MIRELO_R_32F, {4, 1}, {1, kIndexMax}, 0};
  p.descD = {MIRELO_R_32F, {1, 4}, {kIndexMax, 1}, 0};
  std::vector<float> d = BinaryProblem::values(3);
  std::vector<float> expected = d;
  for (size_t n = 0; n < 4; ++n)
    expected[n] = 1.5f * p.a[n] - 2.0f * p.c[n];
  ASSERT_EQ(p.run(d), MIRELO_STATUS_SUCCESS);
  EXPECT_EQ(d, expected);

  p.descD.mStrides = {kBeyondIndex, 1};
  const std::vector<float> before = d;
  EXPECT_EQ(p.run(d), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(d, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementwiseReferenceRefuses,
    testing::Values(
        RefusedCase{"SharedModeExtentDiffers", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descC.mLengths = {4, 2}; }},
        RefusedCase{"InputWithoutElements", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descC.mLengths = {4, 3, 0};
                      p.modeC = {'n', 'm', 'k'};
                      p.pModeC = p.modeC.data();
                    }},
        RefusedCase{"NullInputDescriptor", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.pC = nullptr; }},
        RefusedCase{"NullOutputDescriptor", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.pD = nullptr; }},
        // Only a tensor without modes may come without a mode array.
        RefusedCase{"NullModeArray", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.pModeA = nullptr; }},
        RefusedCase{"NullOutputModeArray", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.pModeD = nullptr; }},
        RefusedCase{"ModelessInputWithoutData", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descC.mLengths = {};
                      p.pModeC = nullptr;
                      p.dataC = nullptr;
                    }},
        RefusedCase{"NullInputData", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.dataC = nullptr; }},
        RefusedCase{"ComplexScalarType", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.typeScalar = MIRELO_C_64F; }},
        RefusedCase{"IntegerScalarType", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.typeScalar = MIRELO_R_32I; }},
        RefusedCase{"UnaryOperatorAsBinary", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.opAC = MIRELO_OP_IDENTITY; }},
        RefusedCase{"ExtentBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descA.mLengths = {kBeyondIndex, 4};
                      p.descC.mLengths = {4, kBeyondIndex};
                      p.descD.mLengths = {kBeyondIndex, 4};
                    }},
        RefusedCase{"ElementCountBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descA.mLengths = {65536, 32768};
                      p.descC.mLengths = {32768, 65536};
                      p.descD.mLengths = {65536, 32768};
                    }},
        RefusedCase{"StrideBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descC.mStrides = {1, kBeyondIndex}; }},
        // The largest offset reaches exactly 2^31: 2 * 1 + 3 * 715827882 for
        // D (m, n) of extents (3, 4), 3 * 715827882 + 2 * 1 for C (n, m).
        RefusedCase{"OutputOffsetOneBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descD.mStrides = {1, 715827882}; }},
        RefusedCase{"InputOffsetOneBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descC.mStrides = {715827882, 1}; }},
        RefusedCase{"OffsetBeyondIndex", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descD.mStrides = {kBeyondIndex / 2, 1}; }},
        // An empty output is no licence for a malformed input or sizes that
        // index_t cannot hold.
        RefusedCase{"SharedModeExtentDiffersForEmptyOutput", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) { p.descA.mLengths = p.descD.mLengths = {0, 4}; }},
        RefusedCase{"ExtentBeyondIndexForEmptyOutput", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descA.mLengths = p.descD.mLengths = {0, kBeyondIndex};
                      p.descC.mLengths = {kBeyondIndex, 0};
                    }},
        RefusedCase{"StrideBeyondIndexForEmptyOutput", MIRELO_STATUS_INVALID_VALUE,
                    [](BinaryProblem &p) {
                      p.descA.mLengths = p.descD.mLengths = {0, 4};
                      p.descC.mLengths = {4, 0};
                      p.descD.mStrides = {kBeyondIndex, 1};
                    }},
        RefusedCase{"RankOne", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) {
                      p.descA.mLengths = p.descC.mLengths = p.descD.mLengths = {3};
                    }},
        RefusedCase{"RankSeven", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) {
                      p.modeA = p.modeC = p.modeD = labels(7);
                      p.pModeA = p.modeA.data();
                      p.pModeC = p.modeC.data();
                      p.pModeD = p.modeD.data();
                      p.descA.mLengths = p.descC.mLengths = p.descD.mLengths =
                          std::vector<size_t>(7, 1);
                    }},
        RefusedCase{"MixedTypes", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) { p.descD.mType = MIRELO_R_16F; }},
        RefusedCase{"ComplexTensors", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) {
                      p.descA.mType = p.descC.mType = p.descD.mType = MIRELO_C_32F;
                    }},
        RefusedCase{"StrideCountDiffersFromModes", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) { p.descC.mStrides = {1}; }},
        RefusedCase{"ModelessInputWithAStride", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) {
                      p.descC.mLengths = {};
                      p.descC.mStrides = {1};
                      p.pModeC = nullptr;
                    }},
        // No solution writes an output of rank 0.
        RefusedCase{"ModelessOutput", MIRELO_STATUS_INTERNAL_ERROR,
                    [](BinaryProblem &p) {
                      p.descD.mLengths = {};
                      p.pModeD = nullptr;
                    }}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

} // namespace
