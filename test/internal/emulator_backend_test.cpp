// Tests of the emulator's backend selection, fallback, A/B runs and
// execution on a caller's stream, through the public interface: which
// backend serves is read from the library's log.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "nuv_runtime.h"
#include "same_elements.hpp"
#include "scoped_environment_variable.hpp"

namespace {

using mirelo_test::sameElements;
using mirelo_test::ScopedEnvironmentVariable;

// The library's log lines while an object lives (mask: errors and
// heuristics traces).
class LogLines {
public:
  // Clears what earlier objects collected, so contains and all see only lines logged from here on.
  // The buffer and its mutex are static because append is a plain function with no object to
  // reach.
  LogLines() {
    {
      // Every access to sLines takes this lock, since append runs whenever the library logs.
      std::lock_guard<std::mutex> lock(sMutex);
      sLines.clear();
    }
    // The callback is installed before the mask, so no line the mask lets through can arrive
    // before append is in place.
    mireloLoggerSetCallback(&LogLines::append);
    // Only errors and heuristics traces are passed on. The serving, declining and invalid-setting
    // lines the tests search for must come at one of these two levels.
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_ERROR | MIRELO_LOG_LEVEL_HEURISTICS_TRACE);
  }
  ~LogLines() {
    // Logging is switched off before the callback is removed, the reverse of the constructor's
    // order.
    mireloLoggerSetMask(MIRELO_LOG_LEVEL_OFF);
    mireloLoggerSetCallback(nullptr);
  }
  // Copies are refused because each destructor turns the shared logger off. A copy's end would
  // silence the original while it still lives.
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // True when any line collected so far holds text anywhere in it. For example, contains("(A/B
  // partner)") matches a partner line of either backend.
  bool contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(sMutex);
    for (const std::string& line : sLines)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  // Joins all lines, each ended by "\n". It is used in failure messages, and for searches that
  // must match a line up to its very end.
  std::string all() const {
    std::lock_guard<std::mutex> lock(sMutex);
    std::string text;
    for (const std::string& line : sLines)
      text += line + "\n";
    return text;
  }

private:
  // The level argument is ignored. Each line is stored as "function: message", so a search can
  // match either part.
  static void append(int32_t, const char* function, const char* message) {
    std::lock_guard<std::mutex> lock(sMutex);
    sLines.push_back(std::string(function).append(": ").append(message));
  }
  // Guards sLines between append and the readers.
  static std::mutex sMutex;
  // Shared by all objects and cleared by each constructor.
  static std::vector<std::string> sLines;
};

std::mutex LogLines::sMutex;
std::vector<std::string> LogLines::sLines;

// The operation kinds, as the library names them in its log.
enum class Kind { Contraction, TrinaryContraction, Permutation, Binary, Trinary, Reduction };

// Maps each Kind to the words the library's log uses for it; servedBy and declinedBy build their
// search text from these.
const char* nameOf(Kind kind) {
  switch (kind) {
  case Kind::Contraction:
    return "contraction";
  case Kind::TrinaryContraction:
    return "trinary contraction";
  case Kind::Permutation:
    return "permutation";
  case Kind::Binary:
    return "elementwise binary";
  case Kind::Trinary:
    return "elementwise trinary";
  case Kind::Reduction:
    return "reduction";
  }
  // No enumerator reaches this line, because the switch names all six; it only keeps every path
  // returning a string.
  return "";
}

// Builds the start of the line of the backend that serves a kind. For example, servedBy("zorb",
// Kind::Reduction) gives "Backend: zorb, Op: reduction,"; callers add whatever end of the line
// they need.
std::string servedBy(const char* backend, Kind kind) {
  std::string text = "Backend: ";
  return text.append(backend).append(", Op: ").append(nameOf(kind)).append(",");
}

// For example, declinedBy("quarn", Kind::Trinary) gives "Backend quarn declined the elementwise
// trinary problem".
std::string declinedBy(const char* backend, Kind kind) {
  std::string text = "Backend ";
  return text.append(backend).append(" declined the ").append(nameOf(kind)).append(" problem");
}

// One handle with the descriptors and plans made through it, all single
// precision with extents m = 2, n = 3, k = 4, u = 2.
class Library {
public:
  // A failed create is recorded by EXPECT_EQ and the test goes on.
  Library() { EXPECT_EQ(mireloCreate(&mHandle), MIRELO_STATUS_SUCCESS); }
  // Releases objects in the order of dependence: plans first, then the operation descriptors they
  // were made from, then the tensor descriptors those used, and the handle last.
  ~Library() {
    for (mireloPlan_t plan : mPlans)
      mireloDestroyPlan(plan);
    for (mireloOperationDescriptor_t op : mOps)
      mireloDestroyOperationDescriptor(op);
    for (mireloTensorDescriptor_t desc : mTensors)
      mireloDestroyTensorDescriptor(desc);
    mireloDestroy(mHandle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  mireloHandle_t handle() const { return mHandle; }

  // Makes a single-precision descriptor of these lengths, passing null strides, and records it for
  // the destructor. A failure is recorded, and the caller still gets whatever desc holds.
  mireloTensorDescriptor_t tensor(std::vector<int64_t> lengths) {
    mireloTensorDescriptor_t desc = nullptr;
    EXPECT_EQ(mireloCreateTensorDescriptor(mHandle, &desc, static_cast<uint32_t>(lengths.size()),
                                           lengths.data(), nullptr, MIRELO_R_32F, 0),
              MIRELO_STATUS_SUCCESS);
    mTensors.push_back(desc);
    return desc;
  }

  // Labels are character codes, and the extents follow m = 2, n = 3, k = 4, u = 2. For example,
  // the contraction takes A (m, k) of 2 x 4 and B (k, n) of 4 x 3 into D (m, n) of 2 x 3.
  mireloOperationDescriptor_t operation(Kind kind) {
    const int32_t mn[] = {'m', 'n'}, nm[] = {'n', 'm'}, mk[] = {'m', 'k'}, kn[] = {'k', 'n'},
                  ku[] = {'k', 'u'}, un[] = {'u', 'n'}, m[] = {'m'};
    const auto id = MIRELO_OP_IDENTITY;
    const auto f32 = MIRELO_COMPUTE_DESC_32F;
    mireloOperationDescriptor_t op = nullptr;
    mireloStatus_t status = MIRELO_STATUS_SUCCESS;
    switch (kind) {
    // The same descriptor d serves as both C and D, so C has D's layout.
    case Kind::Contraction: {
      auto d = tensor({2, 3});
      status = mireloCreateContraction(mHandle, &op, tensor({2, 4}), mk, id, tensor({4, 3}), kn,
                                       id, d, mn, id, d, mn, f32);
      break;
    }
    // E doubles as D. B (k, u) and C (u, n) carry A's k through u to n, so E is 2 x 3.
    case Kind::TrinaryContraction: {
      auto e = tensor({2, 3});
      status = mireloCreateContractionTrinary(mHandle, &op, tensor({2, 4}), mk, id,
                                              tensor({4, 2}), ku, id, tensor({2, 3}), un, id, e,
                                              mn, id, e, mn, f32);
      break;
    }
    // A 2 x 3 tensor goes into its 3 x 2 transpose, labels (n, m).
    case Kind::Permutation:
      status = mireloCreatePermutation(mHandle, &op, tensor({2, 3}), mn, id, tensor({3, 2}), nm,
                                       f32);
      break;
    // A plus C into D, all three 2 x 3 in the same mode order, joined by ADD.
    case Kind::Binary:
      status = mireloCreateElementwiseBinary(mHandle, &op, tensor({2, 3}), mn, id,
                                             tensor({2, 3}), mn, id, tensor({2, 3}), mn,
                                             MIRELO_OP_ADD, f32);
      break;
    // Four 2 x 3 tensors with ADD for both joining steps: A with B, then the result with C.
    case Kind::Trinary:
      status = mireloCreateElementwiseTrinary(mHandle, &op, tensor({2, 3}), mn, id,
                                              tensor({2, 3}), mn, id, tensor({2, 3}), mn, id,
                                              tensor({2, 3}), mn, MIRELO_OP_ADD, MIRELO_OP_ADD,
                                              f32);
      break;
    // Sums A (m, n) over n into the vector d of length 2, which serves as C as well.
    case Kind::Reduction: {
      auto d = tensor({2});
      status = mireloCreateReduction(mHandle, &op, tensor({2, 3}), mn, id, d, m, id, d, m,
                                     MIRELO_OP_ADD, f32);
      break;
    }
    }
    // The kind's name in the message tells which operation failed to be created.
    EXPECT_EQ(status, MIRELO_STATUS_SUCCESS) << nameOf(kind);
    // Only created descriptors are recorded, so the destructor is handed no null operation
    // descriptor.
    if (op != nullptr)
      mOps.push_back(op);
    return op;
  }

  // Workspace estimate and plan under the environment of the moment; both
  // must answer alike, which the returned status stands for.
  mireloStatus_t estimateAndPlan(mireloOperationDescriptor_t op, mireloPlan_t* plan = nullptr) {
    // The preference lives only for this call and is destroyed before the checks.
    mireloPlanPreference_t pref = nullptr;
    EXPECT_EQ(mireloCreatePlanPreference(mHandle, &pref, MIRELO_ALGO_DEFAULT,
                                         MIRELO_JIT_MODE_NONE),
              MIRELO_STATUS_SUCCESS);
    uint64_t size = 0;
    // The estimate and the plan both run under the same environment, so a backend choice, a
    // fallback or a refusal must reach each alike. The plan's workspace limit is 1 << 20 bytes, 1
    // MiB.
    const mireloStatus_t estimate =
        mireloEstimateWorkspaceSize(mHandle, op, pref, MIRELO_WORKSPACE_DEFAULT, &size);
    mireloPlan_t made = nullptr;
    const mireloStatus_t status = mireloCreatePlan(mHandle, &made, op, pref, 1 << 20);
    mireloDestroyPlanPreference(pref);
    EXPECT_EQ(estimate, status) << "the estimate and the plan disagree";
    if (status != MIRELO_STATUS_SUCCESS) {
      // A refused plan must leave the output as it was before the call: null, as made started.
      EXPECT_EQ(made, nullptr) << "a refused plan was written";
    }
    // A plan is recorded for the destructor only when one was made. The caller's pointer is
    // written either way when it is asked for.
    if (made != nullptr)
      mPlans.push_back(made);
    if (plan != nullptr)
      *plan = made;
    return status;
  }

private:
  mireloHandle_t mHandle = nullptr;
  std::vector<mireloTensorDescriptor_t> mTensors;
  std::vector<mireloOperationDescriptor_t> mOps;
  std::vector<mireloPlan_t> mPlans;
};

// What planning one kind ends in: the status, and on success the backend
// whose result the caller gets and, in A/B mode, the one beside it.
struct Served {
  mireloStatus_t status;
  // The backend whose result the caller gets; null whenever no backend serves.
  const char* primary = nullptr;
  // The backend run beside the primary in A/B mode; null when no A/B partner runs.
  const char* partner = nullptr;
};

// Only the status is given, so primary and partner stay null: no backend may log that it serves.
constexpr Served kInvalid{MIRELO_STATUS_INVALID_VALUE};
constexpr Served kRefused{MIRELO_STATUS_NOT_SUPPORTED};
// Success by one backend alone, with no A/B partner.
constexpr Served byZorb{MIRELO_STATUS_SUCCESS, "zorb"};
constexpr Served byQuarn{MIRELO_STATUS_SUCCESS, "quarn"};

// The three selection variables (null: unset) and what serves a
// permutation, which quarn takes, and a reduction, which it declines.
struct SelectionCase {
  // Null leaves the variable unset, and "" sets it empty; the cases tell these two apart.
  const char* backend;
  const char* fallback;
  const char* ab;
  // What is expected of the permutation, a kind quarn takes.
  Served permutation;
  // What is expected of the reduction, a kind quarn declines, so fallback decides it.
  Served reduction;
};

// Writes " name=" and then the value in quotes, or (unset) for null, so empty and whitespace
// values can be seen in a failure.
void showValue(std::ostream& out, const char* name, const char* value) {
  out << " " << name << "=";
  if (value == nullptr)
    out << "(unset)";
  else
    out << '"' << value << '"';
}

// gtest prints a parameter through operator<<, so each failing case shows its three variables, for
// example MIRELO_BACKEND=" ZORB " MIRELO_BACKEND_FALLBACK=(unset) MIRELO_BACKEND_AB=(unset).
std::ostream& operator<<(std::ostream& out, const SelectionCase& c) {
  showValue(out, "MIRELO_BACKEND", c.backend);
  showValue(out, "MIRELO_BACKEND_FALLBACK", c.fallback);
  showValue(out, "MIRELO_BACKEND_AB", c.ab);
  return out;
}

class BackendSelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(BackendSelectionTest, ServesOrRefusesAsTheVariablesSay) {
  const SelectionCase& c = GetParam();
  // The case's values hold for the whole test, null standing for unset as in SelectionCase.
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", c.backend);
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", c.fallback);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", c.ab);
  // Handle and descriptors are made under the setting, valid or not.
  Library library;
  // Both kinds run under one setting. quarn takes the permutation and declines the reduction, so
  // the pair shows where fallback matters.
  for (auto [kind, expected] : {std::pair{Kind::Permutation, c.permutation},
                                std::pair{Kind::Reduction, c.reduction}}) {
    mireloOperationDescriptor_t op = library.operation(kind);
    // Creation must succeed even under an invalid setting; only planning is expected to answer to
    // it.
    ASSERT_NE(op, nullptr);
    // Opened after the descriptor is made, so only the lines logged while planning this kind are
    // searched.
    LogLines log;
    // estimateAndPlan has already held the estimate's status against the plan's, so this one
    // status stands for both.
    EXPECT_EQ(library.estimateAndPlan(op), expected.status) << nameOf(kind) << "\n" << log.all();
    for (const char* name : {"zorb", "quarn"}) {
      // A backend counts as serving only if it is the expected primary. Under a refused or invalid
      // status, neither backend may log a serving line.
      const bool serves = expected.primary != nullptr && std::string(expected.primary) == name;
      // The trailing "\n" ties the match to the end of the line. The partner's line goes on with "
      // (A/B partner)", so it is not taken for the primary, even when both are zorb.
      const std::string line = servedBy(name, kind) + " workspace: 0 bytes\n";
      EXPECT_EQ(log.all().find(line) != std::string::npos, serves)
          << name << " serving the " << nameOf(kind) << "\n" << log.all();
    }
    // When a partner is expected, its line must say so. When none is, no partner line of any
    // backend may appear.
    if (expected.partner != nullptr) {
      EXPECT_TRUE(log.contains(servedBy(expected.partner, kind) +
                               " workspace: 0 bytes (A/B partner)"))
          << nameOf(kind) << "\n" << log.all();
    } else {
      EXPECT_FALSE(log.contains("(A/B partner)")) << nameOf(kind) << "\n" << log.all();
    }
    // An invalid value must show in the log as well as in the status.
    if (expected.status == MIRELO_STATUS_INVALID_VALUE) {
      EXPECT_TRUE(log.contains("invalid backend setting MIRELO_BACKEND")) << log.all();
    }
  }
}

// Whitespace around a name and its letter case are ignored, and a blank MIRELO_BACKEND means zorb.
// A fallback of " 0 " turns fallback off, so quarn's declined reduction is refused; "", "1" or
// unset keep it on. A/B needs exactly two known names, and an empty A/B value turns A/B off. The
// A/B pair overrides MIRELO_BACKEND, and a declined kind still falls back to zorb in A/B, unless
// fallback is off.
INSTANTIATE_TEST_SUITE_P(
    Emulator, BackendSelectionTest,
    testing::Values(
        // The default, and the one name written several ways.
        SelectionCase{nullptr, nullptr, nullptr, byZorb, byZorb},
        SelectionCase{"", nullptr, nullptr, byZorb, byZorb},
        SelectionCase{" \t ", nullptr, nullptr, byZorb, byZorb},
        SelectionCase{"zorb", nullptr, nullptr, byZorb, byZorb},
        SelectionCase{" ZORB ", nullptr, nullptr, byZorb, byZorb},
        SelectionCase{"Zorb\t", nullptr, nullptr, byZorb, byZorb},
        // quarn serves what it takes; zorb the rest, unless fallback is off.
        SelectionCase{"quarn", nullptr, nullptr, byQuarn, byZorb},
        SelectionCase{"\tQUARN ", nullptr, nullptr, byQuarn, byZorb},
        SelectionCase{"quarn", "", nullptr, byQuarn, byZorb},
        SelectionCase{"quarn", "1", nullptr, byQuarn, byZorb},
        SelectionCase{"quarn", " 0 ", nullptr, byQuarn, kRefused},
        SelectionCase{"zorb", "0", nullptr, byZorb, byZorb},
        // Values no variable takes.
        SelectionCase{"nonesuch", nullptr, nullptr, kInvalid, kInvalid},
        SelectionCase{"zor b", nullptr, nullptr, kInvalid, kInvalid},
        SelectionCase{"zorb,zorb", nullptr, nullptr, kInvalid, kInvalid},
        SelectionCase{"zorb", "sometimes", nullptr, kInvalid, kInvalid},
        SelectionCase{"zorb", "00", nullptr, kInvalid, kInvalid},
        SelectionCase{"zorb", "on", nullptr, kInvalid, kInvalid},
        SelectionCase{nullptr, nullptr, "zorb", kInvalid, kInvalid},
        SelectionCase{nullptr, nullptr, "zorb,nonesuch", kInvalid, kInvalid},
        SelectionCase{nullptr, nullptr, "zorb,zorb,zorb", kInvalid, kInvalid},
        SelectionCase{nullptr, nullptr, ",", kInvalid, kInvalid},
        SelectionCase{"nonesuch", nullptr, "zorb,zorb", kInvalid, kInvalid},
        // A/B pairs: the first backend's result is the caller's.
        SelectionCase{nullptr, nullptr, "", byZorb, byZorb},
        SelectionCase{nullptr, nullptr, "zorb,zorb", Served{MIRELO_STATUS_SUCCESS, "zorb", "zorb"},
                      Served{MIRELO_STATUS_SUCCESS, "zorb", "zorb"}},
        SelectionCase{"quarn", nullptr, " Zorb , QUARN ",
                      Served{MIRELO_STATUS_SUCCESS, "zorb", "quarn"},
                      Served{MIRELO_STATUS_SUCCESS, "zorb", "zorb"}},
        SelectionCase{nullptr, "0", "quarn,zorb",
                      Served{MIRELO_STATUS_SUCCESS, "quarn", "zorb"}, kRefused}));

// One descriptor is planned four times while MIRELO_BACKEND changes between the calls; the other
// two variables stay unset throughout.
TEST(BackendSelectionChangeTest, EachCallReadsTheEnvironmentAnew) {
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  Library library;
  mireloOperationDescriptor_t op = library.operation(Kind::Permutation);
  ASSERT_NE(op, nullptr);
  const struct {
    const char* backend;
    mireloStatus_t status;
    const char* served;
  } steps[] = {{"zorb", MIRELO_STATUS_SUCCESS, "zorb"},
               {"quarn", MIRELO_STATUS_SUCCESS, "quarn"},
               {"nonesuch", MIRELO_STATUS_INVALID_VALUE, nullptr},
               {nullptr, MIRELO_STATUS_SUCCESS, "zorb"}};
  // Each step's variable is restored when its iteration ends. The last step, with the variable
  // unset, checks that the default returns after quarn and after an invalid value.
  for (const auto& step : steps) {
    ScopedEnvironmentVariable backend("MIRELO_BACKEND", step.backend);
    LogLines log;
    EXPECT_EQ(library.estimateAndPlan(op), step.status) << (step.backend ? step.backend : "unset");
    // The invalid step has no serving line to look for.
    if (step.served != nullptr) {
      EXPECT_TRUE(log.contains(servedBy(step.served, Kind::Permutation))) << log.all();
    }
  }
}

// quarn with fallback off, over all six kinds.
TEST(BackendFallbackTest, WithFallbackOffADeclinedKindIsNeverServedByZorb) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", "quarn");
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", "0");
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  Library library;
  for (Kind kind : {Kind::Contraction, Kind::TrinaryContraction, Kind::Permutation, Kind::Binary,
                    Kind::Trinary, Kind::Reduction}) {
    mireloOperationDescriptor_t op = library.operation(kind);
    ASSERT_NE(op, nullptr);
    LogLines log;
    // The kinds the test expects quarn to decline; quarn must serve the other three.
    const bool declined = kind == Kind::TrinaryContraction || kind == Kind::Trinary ||
                          kind == Kind::Reduction;
    EXPECT_EQ(library.estimateAndPlan(op),
              declined ? MIRELO_STATUS_NOT_SUPPORTED : MIRELO_STATUS_SUCCESS)
        << nameOf(kind);
    // A decline is logged exactly for the declined kinds.
    EXPECT_EQ(log.contains(declinedBy("quarn", kind)), declined) << nameOf(kind) << "\n"
                                                                  << log.all();
    EXPECT_EQ(log.contains(servedBy("quarn", kind)), !declined) << nameOf(kind);
    // With fallback off, no kind may reach zorb, whether quarn takes it or not.
    EXPECT_FALSE(log.contains("Backend: zorb")) << nameOf(kind) << "\n" << log.all();
  }
}

// Device memory of one test, freed at its end.
class DeviceMemory {
public:
  // Frees every buffer upload made, at the end of the test that owns the object.
  ~DeviceMemory() {
    for (void* ptr : mBuffers)
      nuvFree(ptr);
  }
  // Allocates exactly values.size() floats and copies them in. A failure is recorded, and the
  // pointer is still returned and later freed.
  void* upload(const std::vector<float>& values) {
    void* ptr = nullptr;
    EXPECT_EQ(nuvMalloc(&ptr, values.size() * sizeof(float)), nuvSuccess);
    mBuffers.push_back(ptr);
    EXPECT_EQ(nuvMemcpy(ptr, values.data(), values.size() * sizeof(float),
                        nuvMemcpyHostToDevice),
              nuvSuccess);
    return ptr;
  }
  // Copies count floats back into a new host vector; it is static, so it reads any device pointer.
  static std::vector<float> download(const void* ptr, size_t count) {
    std::vector<float> values(count);
    EXPECT_EQ(nuvMemcpy(values.data(), ptr, count * sizeof(float), nuvMemcpyDeviceToHost),
              nuvSuccess);
    return values;
  }

private:
  std::vector<void*> mBuffers;
};

// Halves of both signs, exact in single precision, different everywhere.
std::vector<float> values(size_t count, int seed) {
  std::vector<float> v(count);
  // (i * 7 + seed * 3) % 11 lies in 0..10, so after - 5 and * 0.5 each value is a half in [-2.5,
  // 2.5]. For example, i = 0 and seed = 1 give 3 - 5 = -2, so -1.0.
  for (size_t i = 0; i < count; ++i)
    v[i] = static_cast<float>(static_cast<int>((i * 7 + seed * 3) % 11) - 5) * 0.5f;
  return v;
}

// What the fixture's permutation makes of the 2 x 3 tensor `a`: its 3 x 2
// transpose, B[n, m] = alpha A[m, n].
std::vector<float> permuted(const std::vector<float>& a, float alpha) {
  std::vector<float> b(6);
  // a is read column-major as 2 x 3, with element (m, n) at m + 2n, and b is written as 3 x 2,
  // with element (n, m) at n + 3m. For example, a[1], which is (m = 1, n = 0), goes to b[3].
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 2; ++m)
      b[n + 3 * m] = alpha * a[m + 2 * n];
  return b;
}

TEST(BackendAbTest, InPlaceContractionGivesBothRunsTheOriginalC) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable fallback("MIRELO_BACKEND_FALLBACK", nullptr);
  // zorb comes first, so the caller's D is zorb's result, and quarn runs beside it on the same
  // operands.
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", "zorb,quarn");
  Library library;
  mireloOperationDescriptor_t op = library.operation(Kind::Contraction);
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(library.estimateAndPlan(op, &plan), MIRELO_STATUS_SUCCESS);

  // D(m, n) = 2 sum_k A(m, k) B(k, n) - 3 C(m, n), with C and D one buffer.
  const std::vector<float> a = values(8, 1), b = values(12, 2), c = values(6, 3);
  // The reference is column-major: A (m, k) at m + 2k, B (k, n) at k + 4n, and C and D (m, n) at m
  // + 2n.
  std::vector<float> expected(6);
  for (int n = 0; n < 3; ++n)
    for (int m = 0; m < 2; ++m) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += a[m + 2 * k] * b[k + 4 * n];
      expected[m + 2 * n] = 2.0f * sum - 3.0f * c[m + 2 * n];
    }
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(b);
  // One device buffer serves as both C and D.
  void* dCD = memory.upload(c);
  // The same alpha and beta as the reference's 2 and -3.
  const float alpha = 2.0f, beta = -3.0f;
  LogLines log;
  // No workspace (null, 0 bytes), on the default stream.
  ASSERT_EQ(mireloContract(library.handle(), plan, &alpha, dA, dB, &beta, dCD, dCD, nullptr, 0,
                           nullptr),
            MIRELO_STATUS_SUCCESS);
  // Exact equality holds up because all inputs are halves: every product and sum here is a small
  // multiple of 0.25, exact in float.
  EXPECT_EQ(DeviceMemory::download(dCD, 6), expected);
  // A second run reading C already overwritten by the first would differ.
  EXPECT_TRUE(log.contains("A/B zorb vs quarn: Op: contraction, max |diff| 0, elements: 6"))
      << log.all();
}

TEST(BackendStreamTest, WorkOnACallerStreamIsDoneWhenThatStreamIsSynchronised) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  // A/B runs zorb against itself, so once the A/B line is present, the work and its comparison
  // have both run.
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", "zorb,zorb");
  Library library;
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(library.estimateAndPlan(library.operation(Kind::Permutation), &plan),
            MIRELO_STATUS_SUCCESS);
  nuvStream_t stream = nullptr;
  // The stream is created non-blocking, and the test expects the default stream neither to wait
  // for it nor to block it.
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  // -7 lies outside -2 times any value of a, which stays in [-5, 5], so any write into B shows.
  const std::vector<float> a = values(6, 4), untouched(6, -7.0f);
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(untouched);

  LogLines log;
  {
    // The scalar and the plan are gone before the work runs.
    const float alpha = -2.0f;
    ASSERT_EQ(mireloPermute(library.handle(), plan, &alpha, dA, dB, stream),
              MIRELO_STATUS_SUCCESS);
  }
  // The download does not wait for the caller's stream, so B must still hold its upload.
  EXPECT_EQ(DeviceMemory::download(dB, 6), untouched) << "ran before its stream was waited for";
  // Waiting for the default stream must neither run nor wait for the work queued on the
  // non-blocking stream.
  EXPECT_EQ(nuvStreamSynchronize(nullptr), nuvSuccess);
  EXPECT_EQ(DeviceMemory::download(dB, 6), untouched) << "the default stream waited for it";
  // The A/B comparison comes with the work, so it must not have been logged yet either.
  EXPECT_FALSE(log.contains("A/B")) << log.all();

  const std::vector<float> expected = permuted(a, -2.0f);
  // Only waiting for the caller's own stream runs the permutation and its A/B partner.
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);
  EXPECT_EQ(DeviceMemory::download(dB, 6), expected);
  EXPECT_TRUE(log.contains("A/B zorb vs zorb: Op: permutation, max |diff| 0,")) << log.all();

  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
  // A stream that is gone takes no work.
  const float one = 1.0f;
  // On a destroyed stream the call fails with NUV_ERROR, and B keeps the result of the earlier
  // run.
  EXPECT_EQ(mireloPermute(library.handle(), plan, &one, dA, dB, stream), MIRELO_STATUS_NUV_ERROR);
  EXPECT_EQ(DeviceMemory::download(dB, 6), expected);
}

// Library work on the default stream follows the work queued on blocking
// streams: the second permutation reads what the first wrote, not what was
// in its input before.
TEST(BackendStreamTest, DefaultStreamWorkWaitsForBlockingStreams) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  Library library;
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(library.estimateAndPlan(library.operation(Kind::Permutation), &plan),
            MIRELO_STATUS_SUCCESS);
  nuvStream_t blocking = nullptr;
  // nuvStreamDefault makes a blocking stream, one the test expects the default stream to wait for.
  ASSERT_EQ(nuvStreamCreateWithFlags(&blocking, nuvStreamDefault), nuvSuccess);
  const std::vector<float> a = values(6, 4), before(6, -7.0f);
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dB = memory.upload(before);
  // C starts at 0, so a second permutation that read B before the first had written it would give
  // a different C.
  void* dC = memory.upload(std::vector<float>(6, 0.0f));

  // B[n, m] = -2 A[m, n] on the blocking stream, then C = 3 B, read with
  // B's six values taken as a 2 x 3 tensor again, on the default stream.
  const float first = -2.0f, second = 3.0f;
  // The first result reaches B only through the blocking stream. The next call reads B on the
  // default stream, with no synchronisation between the two calls.
  ASSERT_EQ(mireloPermute(library.handle(), plan, &first, dA, dB, blocking),
            MIRELO_STATUS_SUCCESS);
  // The same plan reads B's six values as a 2 x 3 A again. The reference therefore applies
  // permuted twice to the raw values, scaling by -2 and then by 3.
  ASSERT_EQ(mireloPermute(library.handle(), plan, &second, dB, dC, nullptr),
            MIRELO_STATUS_SUCCESS);

  EXPECT_TRUE(sameElements(DeviceMemory::download(dC, 6), permuted(permuted(a, first), second)))
      << "C: the default-stream permutation did not see the blocking stream's result";
  EXPECT_EQ(nuvStreamDestroy(blocking), nuvSuccess);
}

TEST(BackendStreamTest, EnqueuedWorkOutlivesItsPlan) {
  ScopedEnvironmentVariable backend("MIRELO_BACKEND", nullptr);
  ScopedEnvironmentVariable ab("MIRELO_BACKEND_AB", nullptr);
  Library library;
  mireloPlan_t plan = nullptr;
  ASSERT_EQ(library.estimateAndPlan(library.operation(Kind::Binary), &plan),
            MIRELO_STATUS_SUCCESS);
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamDefault), nuvSuccess);
  const std::vector<float> a = values(6, 5), c = values(6, 6);
  DeviceMemory memory;
  void* dA = memory.upload(a);
  void* dC = memory.upload(c);
  void* dD = memory.upload(std::vector<float>(6, 0.0f));
  // D = 1.5 A + (-1) C, joined by ADD; the reference below uses the same numbers.
  const float alpha = 1.5f, gamma = -1.0f;
  ASSERT_EQ(mireloElementwiseBinaryExecute(library.handle(), plan, &alpha, dA, &gamma, dC, dD,
                                           stream),
            MIRELO_STATUS_SUCCESS);
  // The plan is destroyed right after its work was queued, before anything waits for the stream;
  // the result must still come out right.
  ASSERT_EQ(mireloDestroyPlan(plan), MIRELO_STATUS_SUCCESS);
  // A stream that blocks the default one is waited for by its copies.
  std::vector<float> expected(6);
  for (size_t i = 0; i < 6; ++i)
    expected[i] = 1.5f * a[i] - c[i];
  EXPECT_EQ(DeviceMemory::download(dD, 6), expected);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
}

} // namespace
