// A trinary contraction must never let the contents of its workspace reach
// its result. Each case plans E = alpha * sum(A*B*C) [+ beta * D] once, fills
// every byte of a workspace of exactly the estimated size with 0xFF (so every
// float it could hold is a NaN) before each of two executions of the same
// plan, and compares E exactly with a host computation. The tensors hold
// small integers, so every sum is exact in any order.

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

// Every element of a new host tensor starts with this value, so an element
// that nothing wrote is easy to recognise.
constexpr float sentinel = -1000.0f;

// A host tensor packed with its first mode fastest.
struct HostTensor {
  std::vector<int32_t> modes;
  std::vector<int64_t> extents;
  std::vector<int64_t> strides;
  std::vector<float> data;
};

// A labels list that does not match the extents would describe a tensor
// other than the one the data holds, so it is refused with a fatal failure
// (the caller checks for one) and an empty tensor is returned.
HostTensor makeTensor(const std::vector<int32_t> &modes, const std::vector<int64_t> &extents) {
  HostTensor tensor;
  if (modes.size() != extents.size()) {
    [&] {
      FAIL() << "makeTensor: " << modes.size() << " mode labels for " << extents.size()
             << " extents";
    }();
    return tensor;
  }
  tensor.modes = modes;
  tensor.extents = extents;
  int64_t count = 1;
  for (int64_t extent : extents) {
    tensor.strides.push_back(count);
    count *= extent;
  }
  tensor.data.assign(static_cast<size_t>(count), sentinel);
  return tensor;
}

// Owner of one device allocation; whoever uses `ptr` supplies the size.
struct DeviceBuffer {
  void *ptr = nullptr;
  DeviceBuffer() = default;
  DeviceBuffer(const DeviceBuffer &) = delete;
  DeviceBuffer &operator=(const DeviceBuffer &) = delete;
  ~DeviceBuffer() {
    if (ptr)
      nuvFree(ptr);
  }
};

// Owners of one library object each: the caller creates the object through
// the member's address; the destructor releases it if it exists.
struct HandleGuard {
  mireloHandle_t handle = nullptr;
  HandleGuard() = default;
  HandleGuard(const HandleGuard &) = delete;
  HandleGuard &operator=(const HandleGuard &) = delete;
  ~HandleGuard() {
    if (handle)
      mireloDestroy(handle);
  }
};

struct TensorDescGuard {
  mireloTensorDescriptor_t desc = nullptr;
  TensorDescGuard() = default;
  TensorDescGuard(const TensorDescGuard &) = delete;
  TensorDescGuard &operator=(const TensorDescGuard &) = delete;
  ~TensorDescGuard() {
    if (desc)
      mireloDestroyTensorDescriptor(desc);
  }
};

struct OpDescGuard {
  mireloOperationDescriptor_t desc = nullptr;
  OpDescGuard() = default;
  OpDescGuard(const OpDescGuard &) = delete;
  OpDescGuard &operator=(const OpDescGuard &) = delete;
  ~OpDescGuard() {
    if (desc)
      mireloDestroyOperationDescriptor(desc);
  }
};

struct PlanPrefGuard {
  mireloPlanPreference_t pref = nullptr;
  PlanPrefGuard() = default;
  PlanPrefGuard(const PlanPrefGuard &) = delete;
  PlanPrefGuard &operator=(const PlanPrefGuard &) = delete;
  ~PlanPrefGuard() {
    if (pref)
      mireloDestroyPlanPreference(pref);
  }
};

struct PlanGuard {
  mireloPlan_t plan = nullptr;
  PlanGuard() = default;
  PlanGuard(const PlanGuard &) = delete;
  PlanGuard &operator=(const PlanGuard &) = delete;
  ~PlanGuard() {
    if (plan)
      mireloDestroyPlan(plan);
  }
};

// Copies `host` into a new device allocation held by `buffer`.
void upload(DeviceBuffer &buffer, const std::vector<float> &host) {
  const size_t bytes = host.size() * sizeof(float);
  ASSERT_EQ(nuvMalloc(&buffer.ptr, bytes), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(buffer.ptr, host.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);
}

// Reads `expected.size()` floats back from `device` and requires each to
// equal its expected value exactly: a NaN never matches, -0 matches +0. The
// failure lists the first four differing offsets and counts all of them.
void expectMatches(const DeviceBuffer &device, const std::vector<float> &expected,
                   const std::string &name) {
  std::vector<float> result(expected.size(), 0.0f);
  ASSERT_EQ(nuvMemcpy(result.data(), device.ptr, result.size() * sizeof(float),
                      nuvMemcpyDeviceToHost),
            nuvSuccess);
  uint64_t mismatches = 0;
  std::ostringstream firstMismatches;
  for (size_t i = 0; i < result.size(); ++i) {
    if (result[i] == expected[i])
      continue;
    if (mismatches < 4)
      firstMismatches << " [offset " << i << ": got " << result[i] << ", expected "
                      << expected[i] << "]";
    ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u) << name << ":" << firstMismatches.str();
}

// One case: with or without the D term, the plan algorithm, and the unary
// operator on A.
struct WorkspaceCase {
  bool hasD;
  mireloAlgo_t algorithm;
  mireloOperator_t opA;
};

std::string caseName(const WorkspaceCase &tc) {
  std::string name = tc.hasD ? "Bilinear" : "Scale";
  name += tc.algorithm == MIRELO_ALGO_ACTOR_CRITIC ? "_ActorCritic" : "_Default";
  if (tc.opA != MIRELO_OP_IDENTITY)
    name += "_UnaryOp";
  return name;
}

void PrintTo(const WorkspaceCase &tc, std::ostream *os) { *os << caseName(tc); }

constexpr float alphaValue = 2.0f;
constexpr float betaValue = -1.0f;
constexpr uint32_t alignment = 4;
constexpr int64_t extentM0 = 5, extentM1 = 3; // modes E takes from A
constexpr int64_t extentK0 = 3, extentK1 = 4; // modes A and B share
constexpr int64_t extentN0 = 4, extentN1 = 2; // modes B and C share
constexpr int64_t extentS0 = 3, extentS1 = 5; // modes E takes from C

// Each tensor gets its own generator, so its values depend only on its seed.
void fillRandomIntegers(HostTensor &t, int32_t lo, int32_t hi, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int32_t> distribution(lo, hi);
  for (float &element : t.data)
    element = static_cast<float>(distribution(generator));
}

int64_t offsetOf(const HostTensor &t, int64_t i0, int64_t i1, int64_t i2, int64_t i3) {
  return i0 * t.strides[0] + i1 * t.strides[1] + i2 * t.strides[2] + i3 * t.strides[3];
}

double at(const HostTensor &t, int64_t i0, int64_t i1, int64_t i2, int64_t i3) {
  return t.data[static_cast<size_t>(offsetOf(t, i0, i1, i2, i3))];
}

// E[m0,m1,s0,s1] = alpha * sum over k0,k1,n0,n1 of A[m0,m1,k0,k1] *
// B[n0,n1,k0,k1] * C[s0,s1,n0,n1], plus beta * D[m0,m1,s0,s1] with D. A
// holds 0 to 3 only, which RELU leaves unchanged, so one reference serves
// every case.
std::vector<float> reference(const HostTensor &a, const HostTensor &b, const HostTensor &c,
                             const HostTensor &d, const HostTensor &e, bool hasD) {
  std::vector<float> expected(e.data.size(), sentinel);
  for (int64_t s1 = 0; s1 < extentS1; ++s1)
    for (int64_t s0 = 0; s0 < extentS0; ++s0)
      for (int64_t m1 = 0; m1 < extentM1; ++m1)
        for (int64_t m0 = 0; m0 < extentM0; ++m0) {
          double acc = 0.0;
          for (int64_t n1 = 0; n1 < extentN1; ++n1)
            for (int64_t n0 = 0; n0 < extentN0; ++n0)
              for (int64_t k1 = 0; k1 < extentK1; ++k1)
                for (int64_t k0 = 0; k0 < extentK0; ++k0)
                  acc += at(a, m0, m1, k0, k1) * at(b, n0, n1, k0, k1) *
                         at(c, s0, s1, n0, n1);
          double value = alphaValue * acc;
          if (hasD)
            value += betaValue * at(d, m0, m1, s0, s1);
          expected[static_cast<size_t>(offsetOf(e, m0, m1, s0, s1))] =
              static_cast<float>(value);
        }
  return expected;
}

mireloStatus_t createDesc(mireloHandle_t handle, TensorDescGuard &guard, const HostTensor &t) {
  return mireloCreateTensorDescriptor(handle, &guard.desc, static_cast<uint32_t>(t.modes.size()),
                                      t.extents.data(), t.strides.data(), MIRELO_R_32F,
                                      alignment);
}

void runAndCheck(const WorkspaceCase &tc) {
  const int32_t m0 = 'a', m1 = 'b';
  const int32_t k0 = 'x', k1 = 'y';
  const int32_t n0 = 'p', n1 = 'q';
  const int32_t s0 = 's', s1 = 't';

  HostTensor a = makeTensor({m0, m1, k0, k1}, {extentM0, extentM1, extentK0, extentK1});
  HostTensor b = makeTensor({n0, n1, k0, k1}, {extentN0, extentN1, extentK0, extentK1});
  HostTensor c = makeTensor({s0, s1, n0, n1}, {extentS0, extentS1, extentN0, extentN1});
  HostTensor d = makeTensor({m0, m1, s0, s1}, {extentM0, extentM1, extentS0, extentS1});
  HostTensor e = makeTensor({m0, m1, s0, s1}, {extentM0, extentM1, extentS0, extentS1});
  if (testing::Test::HasFatalFailure())
    return;
  fillRandomIntegers(a, 0, 3, 11);
  fillRandomIntegers(b, -3, 3, 12);
  fillRandomIntegers(c, -3, 3, 13);
  fillRandomIntegers(d, -4, 4, 14);
  std::vector<float> expected = reference(a, b, c, d, e, tc.hasD);

  HandleGuard handle;
  ASSERT_EQ(mireloCreate(&handle.handle), MIRELO_STATUS_SUCCESS);
  TensorDescGuard descA, descB, descC, descD, descE;
  ASSERT_EQ(createDesc(handle.handle, descA, a), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createDesc(handle.handle, descB, b), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createDesc(handle.handle, descC, c), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createDesc(handle.handle, descD, d), MIRELO_STATUS_SUCCESS);
  ASSERT_EQ(createDesc(handle.handle, descE, e), MIRELO_STATUS_SUCCESS);

  OpDescGuard op;
  mireloStatus_t status = mireloCreateContractionTrinary(
      handle.handle, &op.desc, descA.desc, a.modes.data(), tc.opA, descB.desc, b.modes.data(),
      MIRELO_OP_IDENTITY, descC.desc, c.modes.data(), MIRELO_OP_IDENTITY,
      tc.hasD ? descD.desc : nullptr, tc.hasD ? d.modes.data() : nullptr, MIRELO_OP_IDENTITY,
      descE.desc, e.modes.data(), MIRELO_COMPUTE_DESC_32F);
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH)
    GTEST_SKIP() << "This contraction is not supported on this device";
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);

  PlanPrefGuard pref;
  ASSERT_EQ(mireloCreatePlanPreference(handle.handle, &pref.pref, tc.algorithm,
                                       MIRELO_JIT_MODE_NONE),
            MIRELO_STATUS_SUCCESS);
  uint64_t workspaceSize = 0;
  ASSERT_EQ(mireloEstimateWorkspaceSize(handle.handle, op.desc, pref.pref,
                                        MIRELO_WORKSPACE_DEFAULT, &workspaceSize),
            MIRELO_STATUS_SUCCESS);
  PlanGuard plan;
  status = mireloCreatePlan(handle.handle, &plan.plan, op.desc, pref.pref, workspaceSize);
  if (status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH)
    GTEST_SKIP() << "No kernel for this contraction on this device";
  ASSERT_EQ(status, MIRELO_STATUS_SUCCESS);

  DeviceBuffer devA, devB, devC, devD, devE, workspace;
  ASSERT_NO_FATAL_FAILURE(upload(devA, a.data));
  ASSERT_NO_FATAL_FAILURE(upload(devB, b.data));
  ASSERT_NO_FATAL_FAILURE(upload(devC, c.data));
  ASSERT_NO_FATAL_FAILURE(upload(devD, d.data));
  ASSERT_NO_FATAL_FAILURE(upload(devE, e.data));
  // The intermediate of a trinary contraction needs room, so a plan that
  // asks for none cannot show whether the workspace leaks into E.
  ASSERT_GT(workspaceSize, 0u);
  ASSERT_EQ(nuvMalloc(&workspace.ptr, workspaceSize), nuvSuccess);

  // The same plan, buffers and workspace twice; E is not reset, so the
  // second run starts from the first run's result.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(nuvMemset(workspace.ptr, 0xFF, workspaceSize), nuvSuccess);
    ASSERT_EQ(mireloContractTrinary(handle.handle, plan.plan, &alphaValue, devA.ptr, devB.ptr,
                                    devC.ptr, tc.hasD ? &betaValue : nullptr,
                                    tc.hasD ? devD.ptr : nullptr, devE.ptr, workspace.ptr,
                                    workspaceSize, nullptr),
              MIRELO_STATUS_SUCCESS);
    ASSERT_EQ(nuvDeviceSynchronize(), nuvSuccess);
    ASSERT_NO_FATAL_FAILURE(
        expectMatches(devE, expected, caseName(tc) + " run " + std::to_string(run)));
  }
}

class TrinaryContractionWorkspaceTest : public testing::TestWithParam<WorkspaceCase> {};

} // namespace

TEST_P(TrinaryContractionWorkspaceTest, NaNWorkspaceDoesNotReachResult) {
  runAndCheck(GetParam());
}

// The plain bilinear case, then one change each: the algorithm, a unary
// operator on A, no D term.
INSTANTIATE_TEST_SUITE_P(
    TrinaryContractionWorkspace, TrinaryContractionWorkspaceTest,
    testing::Values(WorkspaceCase{true, MIRELO_ALGO_DEFAULT, MIRELO_OP_IDENTITY},
                    WorkspaceCase{true, MIRELO_ALGO_ACTOR_CRITIC, MIRELO_OP_IDENTITY},
                    WorkspaceCase{true, MIRELO_ALGO_DEFAULT, MIRELO_OP_RELU},
                    WorkspaceCase{false, MIRELO_ALGO_DEFAULT, MIRELO_OP_IDENTITY}),
    [](const testing::TestParamInfo<WorkspaceCase> &info) { return caseName(info.param); });
