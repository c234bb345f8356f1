// The emulator's size rule for plans, on its exact edges: for every kind of
// operation and every way a tensor reaches 2^31 bytes (its extents, the
// gaps of padded strides, the intermediate product of a trinary
// contraction), one element below the limit plans, and the limit itself and
// one element above it are refused with MIRELO_STATUS_NOT_SUPPORTED without
// touching the caller's plan variable. The same for the lower limit of
// 8-byte elements whose modes a permutation or same-rank reduction
// reorders.
//
// Nothing is allocated for the tensors: planning reads descriptors only.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mirelo.h"

namespace {

constexpr int64_t kLimitBytes = int64_t{1} << 31;
constexpr int64_t kWideTransposedLimitBytes = int64_t{1} << 29;

enum class Kind { Permutation, Binary, Trinary, Reduction, Contraction, ContractionTrinary };
enum class Edge { Below, At, Above };

const char* edgeName(Edge edge) {
  switch (edge) {
  case Edge::Below:
    return "Below";
  case Edge::At:
    return "At";
  case Edge::Above:
    return "Above";
  }
  return "?";
}

// One tensor: a label per character, extents and strides per mode (no
// strides: packed).
struct Tensor {
  std::string labels;
  std::vector<int64_t> extents;
  std::vector<int64_t> strides = {};
};

// The operands in the creator's order, optional ones left out:
// permutation A B; binary A C D; trinary A B C D; reduction A D (C is D);
// contraction A B D; trinary contraction A B C E.
struct SizeCase {
  std::string name;
  Kind kind;
  mireloDataType_t type;
  mireloComputeDescriptor_t compute;
  std::vector<Tensor> tensors;
  mireloStatus_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

size_t elementBytes(mireloDataType_t type) {
  switch (type) {
  case MIRELO_R_16F:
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

// Two extents whose product is `elements`, both small enough that a tensor
// holding only one of them stays far below the limit. Below and above a
// power of two the products are the odd neighbours 2^e - 1 and 2^e + 1.
std::vector<int64_t> factorPair(int64_t elements) {
  struct Pair {
    int64_t elements, first, second;
  };
  static const Pair kPairs[] = {
      {(int64_t{1} << 26) - 1, 8191, 8193},      {int64_t{1} << 26, 8192, 8192},
      {(int64_t{1} << 26) + 1, 5, 13421773},     {(int64_t{1} << 27) - 1, 511, 262657},
      {int64_t{1} << 27, 8192, 16384},           {(int64_t{1} << 27) + 1, 1539, 87211},
      {(int64_t{1} << 29) - 1, 256999, 2089},    {int64_t{1} << 29, 32768, 16384},
      {(int64_t{1} << 29) + 1, 178956971, 3},    {(int64_t{1} << 30) - 1, 32767, 32769},
      {int64_t{1} << 30, 32768, 32768},          {(int64_t{1} << 30) + 1, 1025, 1047553},
  };
  for (const Pair& pair : kPairs)
    if (pair.elements == elements) {
      EXPECT_EQ(pair.first * pair.second, elements);
      return {pair.first, pair.second};
    }
  ADD_FAILURE() << "no factor pair for " << elements;
  return {1, elements};
}

// The element count whose packed span is one element below, at or above
// `limitBytes`.
int64_t elementsAt(int64_t limitBytes, mireloDataType_t type, Edge edge) {
  const int64_t elements = limitBytes / static_cast<int64_t>(elementBytes(type));
  return edge == Edge::Below ? elements - 1 : edge == Edge::At ? elements : elements + 1;
}

mireloStatus_t refusedAtOrAbove(Edge edge) {
  return edge == Edge::Below ? MIRELO_STATUS_SUCCESS : MIRELO_STATUS_NOT_SUPPORTED;
}

// A 2 x 2 tensor holding 16 bytes whose second stride stretches its span
// to one element below, at or above the limit: offsets 0, 1, s and s + 1.
Tensor padded(const std::string& labels, mireloDataType_t type, Edge edge) {
  const int64_t lastOffset = elementsAt(kLimitBytes, type, edge) - 1;
  return {labels, {2, 2}, {1, lastOffset - 1}};
}

// One kind's cases for one way of reaching the limit, at its three edges.
// `shape` builds the operands for an edge.
template <typename Shape>
void addEdges(std::vector<SizeCase>& cases, const std::string& name, Kind kind,
              mireloDataType_t type, mireloComputeDescriptor_t compute, Shape shape,
              bool refusedFromAt = true) {
  for (Edge edge : {Edge::Below, Edge::At, Edge::Above})
    cases.push_back({name + edgeName(edge), kind, type, compute, shape(edge),
                     refusedFromAt ? refusedAtOrAbove(edge) : MIRELO_STATUS_SUCCESS});
}

std::vector<SizeCase> sizeCases() {
  std::vector<SizeCase> cases;
  const auto f16 = MIRELO_R_16F, f32 = MIRELO_R_32F, f64 = MIRELO_R_64F, c32 = MIRELO_C_32F,
             c64 = MIRELO_C_64F;
  const auto k32 = MIRELO_COMPUTE_DESC_32F, k16 = MIRELO_COMPUTE_DESC_16F,
             k64 = MIRELO_COMPUTE_DESC_64F, kc32 = MIRELO_COMPUTE_DESC_C32F,
             kc64 = MIRELO_COMPUTE_DESC_C64F;
  // A packed tensor of one row: a leading mode of extent 1 keeps every kind
  // at rank 2 without reordering anything.
  auto row = [](const std::string& labels, int64_t elements) {
    return Tensor{labels, {1, elements}};
  };
  auto small = [](const std::string& labels) { return Tensor{labels, {2, 2}}; };

  // --- Extents: every tensor of an elementwise kind reaches the limit.
  addEdges(cases, "PermutationExtents", Kind::Permutation, f32, k32, [&](Edge e) {
    const int64_t n = elementsAt(kLimitBytes, f32, e);
    return std::vector<Tensor>{row("ab", n), row("ab", n)};
  });
  addEdges(cases, "BinaryHalfExtents", Kind::Binary, f16, k32, [&](Edge e) {
    const int64_t n = elementsAt(kLimitBytes, f16, e);
    return std::vector<Tensor>{row("ab", n), row("ab", n), row("ab", n)};
  });
  addEdges(cases, "TrinaryExtents", Kind::Trinary, f32, k32, [&](Edge e) {
    const int64_t n = elementsAt(kLimitBytes, f32, e);
    return std::vector<Tensor>{row("ab", n), row("ab", n), row("ab", n), row("ab", n)};
  });
  // The input alone: the output holds one element.
  addEdges(cases, "ReductionInputExtents", Kind::Reduction, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{row("ab", elementsAt(kLimitBytes, f32, e)), Tensor{"a", {1}}};
  });
  // The output alone: D(m,n) = A(m,k) B(n,k) with k = 1.
  addEdges(cases, "ContractionOutputExtents", Kind::Contraction, f32, k32, [&](Edge e) {
    const auto mn = factorPair(elementsAt(kLimitBytes, f32, e));
    return std::vector<Tensor>{Tensor{"mk", {mn[0], 1}}, Tensor{"nk", {mn[1], 1}},
                               Tensor{"mn", mn}};
  });
  // E(m,j) alone; the product of A and B over (m, n) has m elements only.
  addEdges(cases, "ContractionTrinaryOutputExtents", Kind::ContractionTrinary, f32, k32,
           [&](Edge e) {
             const auto mj = factorPair(elementsAt(kLimitBytes, f32, e));
             return std::vector<Tensor>{Tensor{"mk", {mj[0], 1}}, Tensor{"kn", {1, 1}},
                                        Tensor{"nj", {1, mj[1]}}, Tensor{"mj", mj}};
           });

  // --- Padded strides: one small tensor per kind, its gaps counted.
  addEdges(cases, "PermutationPaddedA", Kind::Permutation, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{padded("ab", f32, e), small("ab")};
  });
  addEdges(cases, "BinaryPaddedC", Kind::Binary, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{small("ab"), padded("ab", f32, e), small("ab")};
  });
  addEdges(cases, "TrinaryPaddedB", Kind::Trinary, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{small("ab"), padded("ab", f32, e), small("ab"), small("ab")};
  });
  addEdges(cases, "ReductionPaddedOutput", Kind::Reduction, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{small("ab"), padded("ab", f32, e)};
  });
  addEdges(cases, "ContractionPaddedB", Kind::Contraction, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{small("mk"), padded("nk", f32, e), small("mn")};
  });
  addEdges(cases, "ContractionTrinaryPaddedC", Kind::ContractionTrinary, f32, k32, [&](Edge e) {
    return std::vector<Tensor>{small("mk"), small("kn"), padded("nj", f32, e), small("mj")};
  });

  // --- The intermediate of a trinary contraction, in the accumulation type:
  // single precision for half tensors, whose own spans stay at half of it.
  for (const auto& [name, type, compute] :
       {std::tuple{"IntermediateFloat", f32, k32}, std::tuple{"IntermediateOfHalves", f16, k16},
        std::tuple{"IntermediateComplexDouble", c64, kc64}}) {
    const mireloDataType_t accType = type == f16 ? f32 : type;
    addEdges(cases, name, Kind::ContractionTrinary, type, compute, [&](Edge e) {
      const auto mn = factorPair(elementsAt(kLimitBytes, accType, e));
      return std::vector<Tensor>{Tensor{"mk", {mn[0], 1}}, Tensor{"kn", {1, mn[1]}},
                                 Tensor{"nj", {mn[1], 1}}, Tensor{"mj", {mn[0], 1}}};
    });
  }

  // --- 8-byte elements in another mode order: a quarter of the limit.
  for (const auto& [name, type, compute] :
       {std::tuple{"TransposedDouble", f64, k64}, std::tuple{"TransposedComplexFloat", c32, kc32}}) {
    addEdges(cases, std::string("Permutation") + name, Kind::Permutation, type, compute,
             [&](Edge e) {
               const auto ab = factorPair(elementsAt(kWideTransposedLimitBytes, type, e));
               return std::vector<Tensor>{Tensor{"ab", ab}, Tensor{"ba", {ab[1], ab[0]}}};
             });
  }
  addEdges(cases, "SameRankReductionTransposedDouble", Kind::Reduction, f64, k64, [&](Edge e) {
    const auto ab = factorPair(elementsAt(kWideTransposedLimitBytes, f64, e));
    return std::vector<Tensor>{Tensor{"ab", ab}, Tensor{"ba", {ab[1], ab[0]}}};
  });
  // Not reordered, 4-byte elements, or a reduction that drops a mode: the
  // general limit alone applies, so all three edges plan.
  addEdges(
      cases, "PermutationInOrderDouble", Kind::Permutation, f64, k64,
      [&](Edge e) {
        const auto ab = factorPair(elementsAt(kWideTransposedLimitBytes, f64, e));
        return std::vector<Tensor>{Tensor{"ab", ab}, Tensor{"ab", ab}};
      },
      false);
  addEdges(
      cases, "PermutationTransposedFloat", Kind::Permutation, f32, k32,
      [&](Edge e) {
        const auto ab = factorPair(elementsAt(kWideTransposedLimitBytes, f32, e));
        return std::vector<Tensor>{Tensor{"ab", ab}, Tensor{"ba", {ab[1], ab[0]}}};
      },
      false);
  // 16-byte elements are not 8-byte ones: a transposing complex-double
  // permutation of exactly the lower limit plans.
  cases.push_back({"PermutationTransposedComplexDoubleAtLowerLimit", Kind::Permutation, c64, kc64,
                   {Tensor{"ab", {4096, 8192}}, Tensor{"ba", {8192, 4096}}},
                   MIRELO_STATUS_SUCCESS});
  // The lower limit counts the gaps of the output's strides too: packed,
  // both tensors stay one row below 2^29 bytes; B's padded rows of 8193
  // elements take it past.
  cases.push_back({"PermutationTransposedDoublePaddedOutputPlanned", Kind::Permutation, f64, k64,
                   {Tensor{"ab", {8192, 8191}}, Tensor{"ba", {8191, 8192}}},
                   MIRELO_STATUS_SUCCESS});
  cases.push_back({"PermutationTransposedDoublePaddedOutputRefused", Kind::Permutation, f64, k64,
                   {Tensor{"ab", {8192, 8191}}, Tensor{"ba", {8191, 8192}, {1, 8193}}},
                   MIRELO_STATUS_NOT_SUPPORTED});
  addEdges(
      cases, "ReductionDroppingAModeDouble", Kind::Reduction, f64, k64,
      [&](Edge e) {
        const auto ab = factorPair(elementsAt(kWideTransposedLimitBytes, f64, e));
        return std::vector<Tensor>{Tensor{"ab", ab}, Tensor{"b", {ab[1]}}};
      },
      false);

  // A span whose byte count does not fit in 64 bits: 2^62 + 1 elements
  // 2^62 apart, of 16 bytes each, must not wrap around to a small span.
  cases.push_back({"SpanBeyondSixtyFourBits", Kind::Reduction, c64, kc64,
                   {Tensor{"ab", {1, (int64_t{1} << 62) + 1}, {1, int64_t{1} << 62}},
                    Tensor{"a", {1}}},
                   MIRELO_STATUS_NOT_SUPPORTED});
  // Packed, whose element count fits in 64 bits but whose byte count,
  // 2^64 + 16, would wrap to 16.
  cases.push_back({"SpanBytesBeyondSixtyFourBits", Kind::Reduction, c64, kc64,
                   {Tensor{"ab", {1, (int64_t{1} << 60) + 1}}, Tensor{"a", {1}}},
                   MIRELO_STATUS_NOT_SUPPORTED});
  return cases;
}

class EmulatorSizeRuleTest : public testing::TestWithParam<SizeCase> {
protected:
  void SetUp() override { ASSERT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }

  void TearDown() override {
    mireloDestroyPlan(mPlan);
    mireloDestroyPlanPreference(mPref);
    mireloDestroyOperationDescriptor(mOp);
    for (mireloTensorDescriptor_t desc : mTensors)
      mireloDestroyTensorDescriptor(desc);
    mireloDestroy(mHandle);
  }

  mireloTensorDescriptor_t describe(const Tensor& tensor, mireloDataType_t type) {
    mireloTensorDescriptor_t desc = nullptr;
    EXPECT_EQ(mireloCreateTensorDescriptor(
                  mHandle, &desc, static_cast<uint32_t>(tensor.extents.size()),
                  tensor.extents.data(), tensor.strides.empty() ? nullptr : tensor.strides.data(),
                  type, 0),
              MIRELO_STATUS_SUCCESS)
        << tensor.labels;
    if (desc != nullptr)
      mTensors.push_back(desc);
    return desc;
  }

  mireloStatus_t createOperation(const SizeCase& c) {
    std::vector<mireloTensorDescriptor_t> d;
    std::vector<std::vector<int32_t>> modes;
    for (const Tensor& tensor : c.tensors) {
      d.push_back(describe(tensor, c.type));
      modes.emplace_back(tensor.labels.begin(), tensor.labels.end());
    }
    const auto id = MIRELO_OP_IDENTITY;
    const auto add = MIRELO_OP_ADD;
    auto m = [&](size_t i) { return modes[i].data(); };
    switch (c.kind) {
    case Kind::Permutation:
      return mireloCreatePermutation(mHandle, &mOp, d[0], m(0), id, d[1], m(1), c.compute);
    case Kind::Binary:
      return mireloCreateElementwiseBinary(mHandle, &mOp, d[0], m(0), id, d[1], m(1), id, d[2],
                                           m(2), add, c.compute);
    case Kind::Trinary:
      return mireloCreateElementwiseTrinary(mHandle, &mOp, d[0], m(0), id, d[1], m(1), id, d[2],
                                            m(2), id, d[3], m(3), add, add, c.compute);
    case Kind::Reduction:
      return mireloCreateReduction(mHandle, &mOp, d[0], m(0), id, d[1], m(1), id, d[1], m(1),
                                   add, c.compute);
    case Kind::Contraction:
      return mireloCreateContraction(mHandle, &mOp, d[0], m(0), id, d[1], m(1), id, nullptr,
                                     nullptr, id, d[2], m(2), c.compute);
    case Kind::ContractionTrinary:
      return mireloCreateContractionTrinary(mHandle, &mOp, d[0], m(0), id, d[1], m(1), id, d[2],
                                            m(2), id, nullptr, nullptr, id, d[3], m(3),
                                            c.compute);
    }
    return MIRELO_STATUS_INTERNAL_ERROR;
  }

  mireloHandle_t mHandle = nullptr;
  std::vector<mireloTensorDescriptor_t> mTensors;
  mireloOperationDescriptor_t mOp = nullptr;
  mireloPlanPreference_t mPref = nullptr;
  mireloPlan_t mPlan = nullptr;
};

// Descriptors of any size are made; only plan creation decides, within the
// 1 MiB of workspace the programs plan with.
TEST_P(EmulatorSizeRuleTest, PlanCreationDecidesAtTheEdge) {
  const SizeCase& c = GetParam();
  ASSERT_EQ(createOperation(c), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(mireloCreatePlanPreference(mHandle, &mPref, MIRELO_ALGO_DEFAULT,
                                       MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  const auto sentinel = reinterpret_cast<mireloPlan_t>(uintptr_t{0x60});
  mireloPlan_t plan = sentinel;
  const mireloStatus_t status = mireloCreatePlan(mHandle, &plan, mOp, mPref, uint64_t{1} << 20);
  if (status == MIRELO_STATUS_SUCCESS)
    mPlan = plan;
  EXPECT_EQ(status, c.expected) << "got " << mireloGetErrorString(status) << ", expected "
                                << mireloGetErrorString(c.expected);
  if (c.expected == MIRELO_STATUS_SUCCESS) {
    EXPECT_NE(plan, sentinel);
  } else {
    EXPECT_EQ(plan, sentinel);
  }
}

INSTANTIATE_TEST_SUITE_P(Emulator, EmulatorSizeRuleTest, testing::ValuesIn(sizeCases()),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return info.param.name;
                         });

} // namespace
