// The backend seam of the library: which kernel backend serves each kind of
// operation, fallback from a backend that declines, A/B runs of two
// backends, execution on the caller's stream, the kernel-cache calls,
// estimates without a plan preference, and plans bound to their device.
//
// The library says which backend served a problem only in its log, so most
// tests run each kind of operation end to end through run() inside a
// LogCapture and then look for the line the library must have logged.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api_test_helpers.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"

namespace {

using mirelo_test::ApiObjects;
using mirelo_test::DeviceBuffer;
using mirelo_test::packedStrides;
using mirelo_test::sameElements;
using mirelo_test::ScopedEnvironmentVariable;

// The operation kinds the tests run, in the order they visit them.
enum class Op : int {
  Contraction = 0,
  ContractionTrinary = 1,
  Permute = 2,
  ElementwiseBinary = 3,
  ElementwiseTrinary = 4,
  Reduction = 5,
};

constexpr Op allOps[] = {Op::Contraction,       Op::ContractionTrinary,
                         Op::Permute,           Op::ElementwiseBinary,
                         Op::ElementwiseTrinary, Op::Reduction};

// The name under which the library logs the kind; empty for a value
// outside Op.
inline const char *opName(Op op) {
  switch (op) {
  case Op::Contraction:
    return "contraction";
  case Op::ContractionTrinary:
    return "trinary contraction";
  case Op::Permute:
    return "permutation";
  case Op::ElementwiseBinary:
    return "elementwise binary";
  case Op::ElementwiseTrinary:
    return "elementwise trinary";
  case Op::Reduction:
    return "reduction";
  }
  return "";
}

// The text the library logs when `backend` serves a problem of kind `op`.
std::string servedBy(const char *backend, Op op) {
  std::string text = "Backend: ";
  return text.append(backend).append(", Op: ").append(opName(op)).append(",");
}

// What the library logs when quarn declines a problem of kind `op`.
std::string declinedByQuarn(Op op) {
  std::string text = "Backend quarn declined the ";
  return text.append(opName(op)).append(" problem");
}

// Routes the library's log lines into one process-wide list while an object
// lives. Captures do not nest: constructing one empties the list, and
// destroying any one switches the library's logging off.
class LogCapture {
public:
  LogCapture() {
    {
      std::lock_guard<std::mutex> lock(sMutex);
      sLines.clear();
    }
    // Outside the lock: a library that logs while installing the callback
    // must find the lock free.
    mireloLoggerSetCallback(&LogCapture::callback);
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR | MIRELO_LOG_LEVEL_HEURISTICS_TRACE);
  }

  ~LogCapture() {
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_OFF);
    mireloLoggerSetCallback(nullptr);
  }

  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  /// True when one captured line holds \p text.
  bool contains(const std::string &text) const {
    std::lock_guard<std::mutex> lock(sMutex);
    for (const std::string &line : sLines)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

  /// Every captured line, each followed by a line feed.
  std::string all() const {
    std::lock_guard<std::mutex> lock(sMutex);
    std::string text;
    for (const std::string &line : sLines)
      text.append(line).append("\n");
    return text;
  }

private:
  static void callback(int32_t, const char *function, const char *message) {
    std::lock_guard<std::mutex> lock(sMutex);
    sLines.push_back(std::string(function != nullptr ? function : "")
                         .append(": ")
                         .append(message != nullptr ? message : ""));
  }

  static std::mutex sMutex;
  static std::vector<std::string> sLines;
};

std::mutex LogCapture::sMutex;
std::vector<std::string> LogCapture::sLines;

// What run() found.
struct Outcome {
  // The status of the descriptor's creation, then of plan creation.
  mireloStatus_t planStatus = MIRELO_STATUS_SUCCESS;
  // The status of the execute call; kept when none was made.
  mireloStatus_t execStatus = MIRELO_STATUS_SUCCESS;
  // Refused with NOT_SUPPORTED or ARCH_MISMATCH; nothing ran.
  bool skipped = false;
  // The refusal came at descriptor creation already.
  bool deviceRefused = false;
};

const float alphaValue = 2.0f;
const float betaValue = 3.0f;
const float gammaValue = -1.0f;

// The extents of every problem: D(m, n) from A(m, k), B(k, n) and so on.
constexpr int64_t M = 8;
constexpr int64_t N = 6;
constexpr int64_t K = 5;
constexpr int64_t U = 4;

// `count` equal values, the n-th input of a problem taking seed n: the
// results are small integers, exact in any order of summation.
std::vector<float> data(int64_t count, int seed) {
  float value = 0.0f;
  switch (seed) {
  case 1:
    value = 2.0f;
    break;
  case 2:
    value = 0.0f;
    break;
  case 3:
    value = -2.0f;
    break;
  case 4:
    value = 3.0f;
    break;
  }
  return std::vector<float>(static_cast<size_t>(count), value);
}

bool isRefusal(mireloStatus_t status) {
  return status == MIRELO_STATUS_NOT_SUPPORTED || status == MIRELO_STATUS_ARCH_MISMATCH;
}

// One problem of run(): the operation descriptor and the host data that the
// set-up of its kind prepares. Every tensor is single precision, packed
// column-major.
struct Problem {
  Problem(ApiObjects &api, Outcome &outcome) : api(api), outcome(outcome) {}

  ApiObjects &api;
  Outcome &outcome;
  mireloOperationDescriptor_t desc = nullptr;
  std::vector<float> expected;      // the output, in its element order
  std::vector<float> initialOutput; // the output buffer before execution
  std::vector<std::vector<float>> inputs; // in the execute call's order

  mireloTensorDescriptor_t tensor(const std::vector<int64_t> &lens) {
    return api.tensor(lens, packedStrides(lens), MIRELO_R_32F);
  }
};

constexpr mireloOperator_t id = MIRELO_OP_IDENTITY;
constexpr mireloComputeDescriptor_t compute = MIRELO_COMPUTE_DESC_32F;

// D(m, n) = alpha sum_k A(m, k) B(k, n) + beta C(m, n); C is described by
// D's descriptor and, in place, is D's buffer.
void setUpContraction(Problem &p, bool inPlace) {
  const int32_t modeA[] = {'m', 'k'}, modeB[] = {'k', 'n'}, modeD[] = {'m', 'n'};
  mireloTensorDescriptor_t dA = p.tensor({M, K});
  mireloTensorDescriptor_t dB = p.tensor({K, N});
  mireloTensorDescriptor_t dD = p.tensor({M, N});
  p.outcome.planStatus =
      mireloCreateContraction(p.api.handle, &p.desc, dA, modeA, id, dB, modeB, id, dD, modeD,
                              id, dD, modeD, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * K, 1), data(K * N, 2), data(M * N, 3)};
  const std::vector<float> &a = p.inputs[0], &b = p.inputs[1], &c = p.inputs[2];
  p.expected.resize(M * N);
  for (int64_t n = 0; n < N; ++n)
    for (int64_t m = 0; m < M; ++m) {
      float sum = 0.0f;
      for (int64_t k = 0; k < K; ++k)
        sum += a[m + k * M] * b[k + n * K];
      p.expected[m + n * M] = alphaValue * sum + betaValue * c[m + n * M];
    }
  p.initialOutput = inPlace ? c : std::vector<float>(M * N, 0.0f);
}

// E(m, n) = alpha sum_u sum_k A(m, k) B(k, u) C(u, n) + beta D(m, n); D is
// described by E's descriptor but has a buffer of its own.
void setUpContractionTrinary(Problem &p) {
  const int32_t modeA[] = {'m', 'k'}, modeB[] = {'k', 'u'}, modeC[] = {'u', 'n'},
                modeE[] = {'m', 'n'};
  mireloTensorDescriptor_t dA = p.tensor({M, K});
  mireloTensorDescriptor_t dB = p.tensor({K, U});
  mireloTensorDescriptor_t dC = p.tensor({U, N});
  mireloTensorDescriptor_t dE = p.tensor({M, N});
  p.outcome.planStatus = mireloCreateContractionTrinary(
      p.api.handle, &p.desc, dA, modeA, id, dB, modeB, id, dC, modeC, id, dE, modeE, id, dE,
      modeE, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * K, 1), data(K * U, 2), data(U * N, 3), data(M * N, 4)};
  const std::vector<float> &a = p.inputs[0], &b = p.inputs[1], &c = p.inputs[2],
                           &d = p.inputs[3];
  p.expected.resize(M * N);
  for (int64_t n = 0; n < N; ++n)
    for (int64_t m = 0; m < M; ++m) {
      float sum = 0.0f;
      for (int64_t u = 0; u < U; ++u) {
        float ab = 0.0f;
        for (int64_t k = 0; k < K; ++k)
          ab += a[m + k * M] * b[k + u * K];
        sum += ab * c[u + n * U];
      }
      p.expected[m + n * M] = alphaValue * sum + betaValue * d[m + n * M];
    }
  p.initialOutput.assign(M * N, 0.0f);
}

// B(n, m) = alpha A(m, n).
void setUpPermute(Problem &p) {
  const int32_t modeA[] = {'m', 'n'}, modeB[] = {'n', 'm'};
  mireloTensorDescriptor_t dA = p.tensor({M, N});
  mireloTensorDescriptor_t dB = p.tensor({N, M});
  p.outcome.planStatus = mireloCreatePermutation(p.api.handle, &p.desc, dA, modeA, id, dB,
                                                 modeB, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * N, 1)};
  p.expected.resize(M * N);
  for (int64_t n = 0; n < N; ++n)
    for (int64_t m = 0; m < M; ++m)
      p.expected[n + m * N] = alphaValue * p.inputs[0][m + n * M];
  p.initialOutput.assign(M * N, 0.0f);
}

// D = alpha A + gamma C.
void setUpElementwiseBinary(Problem &p) {
  const int32_t modes[] = {'m', 'n'};
  mireloTensorDescriptor_t dA = p.tensor({M, N});
  mireloTensorDescriptor_t dC = p.tensor({M, N});
  mireloTensorDescriptor_t dD = p.tensor({M, N});
  p.outcome.planStatus =
      mireloCreateElementwiseBinary(p.api.handle, &p.desc, dA, modes, id, dC, modes, id, dD,
                                    modes, MIRELO_OP_ADD, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * N, 1), data(M * N, 2)};
  p.expected.resize(M * N);
  for (int64_t i = 0; i < M * N; ++i)
    p.expected[i] = alphaValue * p.inputs[0][i] + gammaValue * p.inputs[1][i];
  p.initialOutput.assign(M * N, 0.0f);
}

// D = (alpha A + beta B) + gamma C.
void setUpElementwiseTrinary(Problem &p) {
  const int32_t modes[] = {'m', 'n'};
  mireloTensorDescriptor_t dA = p.tensor({M, N});
  mireloTensorDescriptor_t dB = p.tensor({M, N});
  mireloTensorDescriptor_t dC = p.tensor({M, N});
  mireloTensorDescriptor_t dD = p.tensor({M, N});
  p.outcome.planStatus = mireloCreateElementwiseTrinary(
      p.api.handle, &p.desc, dA, modes, id, dB, modes, id, dC, modes, id, dD, modes,
      MIRELO_OP_ADD, MIRELO_OP_ADD, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * N, 1), data(M * N, 2), data(M * N, 3)};
  p.expected.resize(M * N);
  for (int64_t i = 0; i < M * N; ++i)
    p.expected[i] = (alphaValue * p.inputs[0][i] + betaValue * p.inputs[1][i]) +
                    gammaValue * p.inputs[2][i];
  p.initialOutput.assign(M * N, 0.0f);
}

// D(m) = alpha sum_n A(m, n) + beta C(m); C and D share one descriptor but
// not their buffers.
void setUpReduction(Problem &p) {
  const int32_t modeA[] = {'m', 'n'}, modeD[] = {'m'};
  mireloTensorDescriptor_t dA = p.tensor({M, N});
  mireloTensorDescriptor_t dD = p.tensor({M});
  p.outcome.planStatus = mireloCreateReduction(p.api.handle, &p.desc, dA, modeA, id, dD, modeD,
                                               id, dD, modeD, MIRELO_OP_ADD, compute);
  p.api.keep(p.desc);
  p.inputs = {data(M * N, 1), data(M, 2)};
  p.expected.resize(M);
  for (int64_t m = 0; m < M; ++m) {
    float sum = 0.0f;
    for (int64_t n = 0; n < N; ++n)
      sum += p.inputs[0][m + n * M];
    p.expected[m] = alphaValue * sum + betaValue * p.inputs[1][m];
  }
  p.initialOutput.assign(M, 0.0f);
}

// Builds one problem of kind `op` through the library, estimates, plans,
// executes on `stream`, synchronises it and compares the output exactly with
// the host's values. Every deviation is a non-fatal failure; a refusal by the
// device or the backend is none and comes back in the Outcome. `inPlace`
// (contractions only) makes the output buffer, starting as C, also C.
// Everything made here is released before it returns.
Outcome run(Op op, nuvStream_t stream, bool inPlace) {
  Outcome outcome;
  ApiObjects api;
  Problem problem(api, outcome);

  // Only a contraction has a C that the output can stand for; anywhere else
  // the flag would name an input that does not exist.
  if (inPlace && op != Op::Contraction) {
    ADD_FAILURE() << "in place is a contraction's mode, not one of a " << opName(op);
    inPlace = false;
  }

  switch (op) {
  case Op::Contraction:
    setUpContraction(problem, inPlace);
    break;
  case Op::ContractionTrinary:
    setUpContractionTrinary(problem);
    break;
  case Op::Permute:
    setUpPermute(problem);
    break;
  case Op::ElementwiseBinary:
    setUpElementwiseBinary(problem);
    break;
  case Op::ElementwiseTrinary:
    setUpElementwiseTrinary(problem);
    break;
  case Op::Reduction:
    setUpReduction(problem);
    break;
  }

  if (isRefusal(outcome.planStatus)) {
    outcome.skipped = true;
    outcome.deviceRefused = true;
    return outcome;
  }
  EXPECT_EQ(outcome.planStatus, MIRELO_STATUS_SUCCESS);
  if (outcome.planStatus != MIRELO_STATUS_SUCCESS)
    return outcome;

  uint64_t workspaceSize = 0;
  const mireloStatus_t estimate =
      api.estimate(problem.desc, workspaceSize, MIRELO_WORKSPACE_DEFAULT);
  EXPECT_TRUE(estimate == MIRELO_STATUS_SUCCESS || estimate == MIRELO_STATUS_NOT_SUPPORTED ||
              estimate == MIRELO_STATUS_ARCH_MISMATCH)
      << opName(op);

  // The estimate, whatever its status, is the plan's workspace limit.
  mireloPlan_t plan = nullptr;
  outcome.planStatus = api.plan(problem.desc, plan, workspaceSize);
  if (isRefusal(outcome.planStatus)) {
    outcome.skipped = true;
    return outcome;
  }
  EXPECT_EQ(outcome.planStatus, MIRELO_STATUS_SUCCESS) << opName(op);
  EXPECT_EQ(estimate, MIRELO_STATUS_SUCCESS) << opName(op);
  if (outcome.planStatus != MIRELO_STATUS_SUCCESS)
    return outcome;

  uint64_t required = 0;
  EXPECT_EQ(mireloPlanGetAttribute(api.handle, plan, MIRELO_PLAN_REQUIRED_WORKSPACE,
                                   &required, sizeof(required)),
            MIRELO_STATUS_SUCCESS);

  std::vector<std::unique_ptr<DeviceBuffer<float>>> devInputs;
  for (const std::vector<float> &values : problem.inputs)
    devInputs.push_back(std::make_unique<DeviceBuffer<float>>(values));
  auto devOut = std::make_unique<DeviceBuffer<float>>(problem.initialOutput);
  void *out = devOut->ptr;
  if (inPlace)
    devInputs[2].reset();
  auto input = [&](size_t position) -> const void * {
    return devInputs[position] != nullptr ? devInputs[position]->ptr : out;
  };

  void *workspace = nullptr;
  if (required > 0) {
    EXPECT_EQ(nuvMalloc(&workspace, required), nuvSuccess);
  }
  // Without the workspace the library is told so (size 0) and refuses,
  // rather than being handed a null pointer with the size it needs.
  const uint64_t workspaceGiven = workspace != nullptr ? required : 0;

  const float alpha = alphaValue;
  const float beta = betaValue;
  const float gamma = gammaValue;
  switch (op) {
  case Op::Contraction:
    outcome.execStatus = mireloContract(api.handle, plan, &alpha, input(0), input(1), &beta,
                                        input(2), out, workspace, workspaceGiven, stream);
    break;
  case Op::ContractionTrinary:
    outcome.execStatus =
        mireloContractTrinary(api.handle, plan, &alpha, input(0), input(1), input(2), &beta,
                              input(3), out, workspace, workspaceGiven, stream);
    break;
  case Op::Permute:
    outcome.execStatus = mireloPermute(api.handle, plan, &alpha, input(0), out, stream);
    break;
  case Op::ElementwiseBinary:
    outcome.execStatus = mireloElementwiseBinaryExecute(api.handle, plan, &alpha, input(0),
                                                        &gamma, input(1), out, stream);
    break;
  case Op::ElementwiseTrinary:
    outcome.execStatus =
        mireloElementwiseTrinaryExecute(api.handle, plan, &alpha, input(0), &beta, input(1),
                                        &gamma, input(2), out, stream);
    break;
  case Op::Reduction:
    outcome.execStatus = mireloReduce(api.handle, plan, &alpha, input(0), &beta, input(1), out,
                                      workspace, workspaceGiven, stream);
    break;
  }
  EXPECT_EQ(outcome.execStatus, MIRELO_STATUS_SUCCESS) << opName(op);
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);

  EXPECT_TRUE(sameElements(devOut->read(), problem.expected)) << opName(op);
  if (workspace != nullptr)
    nuvFree(workspace);
  return outcome;
}

// Runs every kind under the environment of the caller and checks that
// each one the device accepts is served by zorb.
void expectZorbServesEveryOperation() {
  for (Op op : allOps) {
    LogCapture log;
    const Outcome outcome = run(op, nullptr, false);
    if (outcome.skipped) {
      EXPECT_TRUE(op == Op::Contraction || op == Op::ContractionTrinary) << opName(op);
      continue;
    }
    EXPECT_TRUE(log.contains(servedBy("zorb", op))) << opName(op) << "\n" << log.all();
  }
}

TEST(BackendSeamTest, DefaultBackendServesEveryOperation) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  expectZorbServesEveryOperation();
}

TEST(BackendSeamTest, SelectedBackendServesEveryOperation) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", " ZORB ");
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  expectZorbServesEveryOperation();
}

TEST(BackendSeamTest, UnknownSelectionIsRefused) {
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  const std::pair<const char *, const char *> settings[] = {
      {"MIRELO_BACKEND", "nonesuch"},
      {"MIRELO_BACKEND_FALLBACK", "sometimes"},
      {"MIRELO_BACKEND_AB", "zorb"},
      {"MIRELO_BACKEND_AB", "zorb,nonesuch"},
  };
  for (const auto &[name, value] : settings) {
    ScopedEnvironmentVariable variable(name, value);
    ApiObjects api;
    const int32_t modeA[] = {'m', 'n'}, modeB[] = {'n', 'm'};
    mireloTensorDescriptor_t dA = api.tensor({4, 3}, {}, MIRELO_R_32F);
    mireloTensorDescriptor_t dB = api.tensor({3, 4}, {}, MIRELO_R_32F);
    mireloOperationDescriptor_t desc = nullptr;
    ASSERT_EQ(mireloCreatePermutation(api.handle, &desc, dA, modeA, MIRELO_OP_IDENTITY, dB,
                                      modeB, MIRELO_COMPUTE_DESC_32F),
              MIRELO_STATUS_SUCCESS);
    api.keep(desc);
    mireloPlan_t plan = nullptr;
    EXPECT_EQ(api.plan(desc, plan, 0), MIRELO_STATUS_INVALID_VALUE) << name << "=" << value;
    uint64_t estimate = 0;
    EXPECT_EQ(api.estimate(desc, estimate, MIRELO_WORKSPACE_DEFAULT),
              MIRELO_STATUS_INVALID_VALUE)
        << name << "=" << value;
  }
}

TEST(BackendSeamTest, DeclinedProblemsFallBack) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", "quarn");
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  for (Op op : allOps) {
    LogCapture log;
    const Outcome outcome = run(op, nullptr, false);
    if (outcome.skipped) {
      EXPECT_TRUE(op == Op::Contraction || op == Op::ContractionTrinary) << opName(op);
      continue;
    }
    const bool quarn = log.contains(servedBy("quarn", op));
    const bool fellBack =
        log.contains(declinedByQuarn(op)) && log.contains(servedBy("zorb", op));
    EXPECT_TRUE(quarn || fellBack) << opName(op) << "\n" << log.all();
  }
}

TEST(BackendSeamTest, DeclinedProblemsAreNotSupportedWithoutFallback) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", "quarn");
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", "0");
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  for (Op op : allOps) {
    LogCapture log;
    const Outcome outcome = run(op, nullptr, false);
    if (outcome.deviceRefused) {
      EXPECT_TRUE(op == Op::Contraction || op == Op::ContractionTrinary) << opName(op);
      continue;
    }
    if (log.contains(servedBy("quarn", op)))
      continue;
    EXPECT_TRUE(outcome.skipped) << opName(op);
    EXPECT_TRUE(outcome.planStatus == MIRELO_STATUS_NOT_SUPPORTED ||
                outcome.planStatus == MIRELO_STATUS_ARCH_MISMATCH)
        << opName(op) << ": " << mireloGetErrorString(outcome.planStatus);
    EXPECT_TRUE(log.contains(declinedByQuarn(op))) << opName(op) << "\n" << log.all();
    EXPECT_FALSE(log.contains(servedBy("zorb", op))) << opName(op) << "\n" << log.all();
  }
}

TEST(BackendSeamTest, ABRunsBothBackendsWithoutChangingTheResult) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", "zorb,zorb");
  for (Op op : allOps) {
    LogCapture log;
    const Outcome outcome = run(op, nullptr, false);
    if (outcome.skipped) {
      EXPECT_TRUE(op == Op::Contraction || op == Op::ContractionTrinary) << opName(op);
      continue;
    }
    EXPECT_TRUE(log.contains("A/B zorb vs zorb:")) << opName(op) << "\n" << log.all();
    EXPECT_TRUE(log.contains("max |diff| 0,")) << opName(op) << "\n" << log.all();
  }
  // C and D one buffer: both backends must see C as it was.
  LogCapture log;
  const Outcome outcome = run(Op::Contraction, nullptr, true);
  if (!outcome.skipped) {
    EXPECT_TRUE(log.contains("max |diff| 0,")) << log.all();
  }
}

TEST(BackendSeamTest, ExecutionsRunOnTheCallerStream) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, 0x01), nuvSuccess);
  for (Op op : allOps)
    run(op, stream, false);
  run(Op::Contraction, stream, true);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
}

// A file name of its own in googletest's temporary directory, removed when
// the object goes, so that runs side by side never share or delete each
// other's file.
class KernelCacheFile {
public:
  KernelCacheFile() {
    std::ostringstream path;
    path << testing::TempDir() << "mirelo_backend_seam_test_kernel_cache_" << std::hex
         << std::random_device()() << std::random_device()() << ".bin";
    mPath = path.str();
  }
  ~KernelCacheFile() { std::remove(mPath.c_str()); }
  KernelCacheFile(const KernelCacheFile &) = delete;
  KernelCacheFile &operator=(const KernelCacheFile &) = delete;

  const char *c_str() const { return mPath.c_str(); }

private:
  std::string mPath;
};

TEST(BackendSeamTest, KernelCacheCalls) {
  ApiObjects api;
  const KernelCacheFile fileName;
  EXPECT_EQ(mireloWriteKernelCacheToFile(nullptr, fileName.c_str()),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloWriteKernelCacheToFile(api.handle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloReadKernelCacheFromFile(nullptr, fileName.c_str()),
            MIRELO_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(mireloReadKernelCacheFromFile(api.handle, nullptr), MIRELO_STATUS_INVALID_VALUE);
  EXPECT_EQ(mireloWriteKernelCacheToFile(api.handle, fileName.c_str()),
            MIRELO_STATUS_SUCCESS);
}

TEST(BackendSeamTest, ContractionEstimatesNeedAPreference) {
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  for (const char *backend : {"zorb", "quarn"}) {
    ScopedEnvironmentVariable selected("MIRELO_BACKEND", backend);
    ApiObjects api;
    const int32_t modeA[] = {'m', 'k'}, modeB[] = {'k', 'n'}, modeD[] = {'m', 'n'};
    mireloTensorDescriptor_t dA = api.tensor({8, 5}, {}, MIRELO_R_32F);
    mireloTensorDescriptor_t dB = api.tensor({5, 6}, {}, MIRELO_R_32F);
    mireloTensorDescriptor_t dD = api.tensor({8, 6}, {}, MIRELO_R_32F);
    mireloOperationDescriptor_t desc = nullptr;
    const mireloOperator_t id = MIRELO_OP_IDENTITY;
    const mireloStatus_t created =
        mireloCreateContraction(api.handle, &desc, dA, modeA, id, dB, modeB, id, dD, modeD, id,
                                dD, modeD, MIRELO_COMPUTE_DESC_32F);
    // Only a refusal by the device is a reason to skip; any other failure
    // of the create call is one.
    if (isRefusal(created))
      GTEST_SKIP() << "the device refuses the f32 contraction";
    ASSERT_EQ(created, MIRELO_STATUS_SUCCESS) << backend;
    api.keep(desc);
    uint64_t estimate = 0;
    EXPECT_EQ(mireloEstimateWorkspaceSize(
                  api.handle, desc, nullptr, MIRELO_WORKSPACE_DEFAULT, &estimate),
              MIRELO_STATUS_NOT_INITIALIZED)
        << backend;
  }
}

TEST(BackendSeamTest, PlansRunOnlyOnTheirDevice) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  int count = 0;
  int first = 0;
  ASSERT_EQ(nuvGetDeviceCount(&count), nuvSuccess);
  if (count < 2)
    GTEST_SKIP() << "needs two devices";
  ASSERT_EQ(nuvGetDevice(&first), nuvSuccess);
  const int second = first == 0 ? 1 : 0;

  ApiObjects api;
  const int32_t modeA[] = {'m', 'n'}, modeB[] = {'n', 'm'};
  mireloTensorDescriptor_t dA = api.tensor({4, 3}, {}, MIRELO_R_32F);
  mireloTensorDescriptor_t dB = api.tensor({3, 4}, {}, MIRELO_R_32F);
  mireloOperationDescriptor_t desc = nullptr;
  ASSERT_EQ(mireloCreatePermutation(api.handle, &desc, dA, modeA, MIRELO_OP_IDENTITY, dB,
                                    modeB, MIRELO_COMPUTE_DESC_32F),
            MIRELO_STATUS_SUCCESS);
  api.keep(desc);
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(api.plan(desc, plan, 0), MIRELO_STATUS_SUCCESS);

  ASSERT_EQ(nuvSetDevice(second), nuvSuccess);
  {
    LogCapture log;
    ApiObjects other;
    DeviceBuffer<float> a(std::vector<float>(12, 1.0f));
    DeviceBuffer<float> b(std::vector<float>(12, 0.0f));
    const float alpha = 1.0f;
    const mireloStatus_t status = mireloPermute(other.handle, plan, &alpha, a.ptr, b.ptr, nullptr);
    EXPECT_EQ(status, MIRELO_STATUS_ARCH_MISMATCH) << log.all();
    EXPECT_TRUE(log.contains("plan device id")) << log.all();
  }
  ASSERT_EQ(nuvSetDevice(first), nuvSuccess);
}

} // namespace
