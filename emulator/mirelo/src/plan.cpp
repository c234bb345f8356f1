// Plan preferences, workspace estimates and plans.
//
// Planning looks only at the descriptors: it decides in time and memory
// proportional to the ranks whether the engine runs a problem, so problems
// of many gibibytes plan without any of their data existing.
#include "plan.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "argument_checks.hpp"
#include "context.hpp"
#include "live_objects.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"

namespace mirelo::emulator {
namespace {

// Allocated once and never freed, so the registry outlives other statics during exit.
LiveObjects<mireloPlanPreference>& livePreferences() {
  static auto* sPreferences = new LiveObjects<mireloPlanPreference>();
  return *sPreferences;
}

LiveObjects<mireloPlan>& livePlans() {
  static auto* sPlans = new LiveObjects<mireloPlan>();
  return *sPlans;
}

// A null preference is rejected without a registry lookup.
bool isLivePreference(mireloPlanPreference_t pref) {
  return pref != nullptr && livePreferences().contains(pref);
}

// Also checked again at plan creation, because mireloPlanPreferenceSetAttribute can write any
// 4-byte value into mAlgo.
bool isKnownAlgorithm(int32_t algo) {
  return algo == MIRELO_ALGO_DEFAULT || algo == MIRELO_ALGO_DEFAULT_PATIENT ||
         algo == MIRELO_ALGO_ACTOR_CRITIC;
}

// The engine addresses every tensor with offsets that stay below 2^31
// bytes; transposing 8-byte elements walks one operand against its layout,
// which the engine bounds at a quarter of that.
constexpr uint64_t kSpanLimit = uint64_t{1} << 31;
// 2^29 bytes is 512 MiB, which is 2^26 eight-byte elements.
constexpr uint64_t kTransposedWideSpanLimit = uint64_t{1} << 29;
constexpr size_t kMaxElementwiseRank = 6;
// A permutation must have rank from 2 to 6, while elementwise and reduction kinds accept rank 0 to
// 6.
constexpr size_t kMinPermutationRank = 2;

// The largest rank among present tensors, or 0 when all of them are scalars.
size_t maxRank(const Problem& problem) {
  size_t rank = 0;
  for (const TensorLayout& tensor : problem.tensors)
    if (tensor.present)
      rank = std::max(rank, tensor.modes.size());
  return rank;
}

mireloStatus_t refuseNotSupported(const char* function, const char* format, auto... values) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, format, values...);
  return MIRELO_STATUS_NOT_SUPPORTED;
}

// Contractions have no rank limit here. For example, a rank-1 permutation or a rank-7 reduction is
// refused as NOT_SUPPORTED.
mireloStatus_t checkRanks(const char* function, const Problem& problem) {
  const size_t rank = maxRank(problem);
  const char* name = operationName(problem.kind);
  switch (problem.kind) {
  case MIRELO_PERMUTATION:
    if (rank < kMinPermutationRank || rank > kMaxElementwiseRank)
      return refuseNotSupported(function, "no %s kernel for rank %zu (ranks %zu to %zu)", name,
                                rank, kMinPermutationRank, kMaxElementwiseRank);
    break;
  case MIRELO_ELEMENTWISE_BINARY:
  case MIRELO_ELEMENTWISE_TRINARY:
  case MIRELO_REDUCTION:
    if (rank > kMaxElementwiseRank)
      return refuseNotSupported(function, "no %s kernel for rank %zu (at most %zu)", name,
                                rank, kMaxElementwiseRank);
    break;
  default:
    break;
  }
  return MIRELO_STATUS_SUCCESS;
}

// The loop nests the kernels of `problem` walk, for counting their modes.
std::vector<NestOperands> passesOf(const Problem& problem, const TensorLayout* intermediate) {
  const auto& t = problem.tensors;
  const TensorLayout* a = &t[kSlotA];
  const TensorLayout* b = &t[kSlotB];
  const TensorLayout* c = &t[kSlotC];
  const TensorLayout* d = &t[kSlotD];
  switch (problem.kind) {
  case MIRELO_CONTRACTION:
    return {{a, b, nullptr, c, d}};
  case MIRELO_CONTRACTION_TRINARY:
    return {{a, b, nullptr, nullptr, intermediate},
            {intermediate, c, nullptr, d, &t[kSlotE]},
            {a, b, c, d, &t[kSlotE]}};
  case MIRELO_PERMUTATION:
    return {{a, nullptr, nullptr, nullptr, b}};
  case MIRELO_ELEMENTWISE_BINARY:
    return {{a, c, nullptr, nullptr, d}};
  case MIRELO_ELEMENTWISE_TRINARY:
    return {{a, b, c, nullptr, d}};
  case MIRELO_REDUCTION:
    return {{a, nullptr, nullptr, c, d}};
  }
  // An unknown kind yields no passes, so no loop-mode limit applies.
  return {};
}

// The order of checks is: each tensor's span, then the intermediate's span, then the tighter limit
// for transposing 8-byte data, then the loop-mode count per pass. A span of exactly 2^31 bytes is
// already refused.
mireloStatus_t checkSizes(const char* function, const Problem& problem,
                          const TensorLayout* intermediate) {
  const char* name = operationName(problem.kind);
  for (unsigned slot = 0; slot < kNumSlots; ++slot) {
    const TensorLayout& tensor = problem.tensors[slot];
    // 'A' + slot turns slot 0..4 into the letters A..E for the message.
    if (tensor.present && tensor.spanBytes() >= kSpanLimit)
      return refuseNotSupported(function, "tensor %c of the %s spans %llu bytes (limit %llu)",
                                static_cast<char>('A' + slot), name,
                                static_cast<unsigned long long>(tensor.spanBytes()),
                                static_cast<unsigned long long>(kSpanLimit));
  }
  if (intermediate != nullptr && intermediate->spanBytes() >= kSpanLimit)
    return refuseNotSupported(function, "the intermediate product spans %llu bytes (limit %llu)",
                              static_cast<unsigned long long>(intermediate->spanBytes()),
                              static_cast<unsigned long long>(kSpanLimit));

  const TensorLayout& in = problem.tensors[kSlotA];
  const TensorLayout& out = problem.output();
  // A reduction whose input and output have the same rank has no mode to drop, so, like a
  // permutation, it only reorders.
  const bool reordering = problem.kind == MIRELO_PERMUTATION ||
                          (problem.kind == MIRELO_REDUCTION && in.modes.size() == out.modes.size());
  // The tighter limit applies only when the mode order changes. For example, an 8-byte permutation
  // {i,j} to {j,i} spanning 2^29 bytes is refused, while the same tensor with unchanged order may
  // span up to just under 2^31.
  if (reordering && elementSize(in.type) == 8 && in.modes != out.modes) {
    const uint64_t span = std::max(in.spanBytes(), out.spanBytes());
    if (span >= kTransposedWideSpanLimit)
      return refuseNotSupported(function,
                                "a transposing %s of 8-byte elements spans %llu bytes (limit %llu)",
                                name, static_cast<unsigned long long>(span),
                                static_cast<unsigned long long>(kTransposedWideSpanLimit));
  }

  for (const NestOperands& pass : passesOf(problem, intermediate))
    if (countLoopModes(pass) > kMaxLoopModes)
      return refuseNotSupported(function, "the %s has more than %zu distinct modes", name,
                                kMaxLoopModes);
  return MIRELO_STATUS_SUCCESS;
}

// What the engine decides about a problem before any plan exists.
struct Assessment {
  mireloStatus_t status = MIRELO_STATUS_SUCCESS;
  // The workspace the fastest way of running it needs.
  uint64_t preferredWorkspace = 0;
};

// The intermediate exists only for a trinary contraction, and its span is the preferred workspace.
// Every other kind prefers zero.
Assessment assess(const char* function, const Problem& problem) {
  Assessment result;
  std::unique_ptr<TensorLayout> intermediate;
  if (problem.kind == MIRELO_CONTRACTION_TRINARY)
    intermediate = std::make_unique<TensorLayout>(trinaryIntermediate(problem));
  result.status = checkRanks(function, problem);
  if (result.status == MIRELO_STATUS_SUCCESS)
    result.status = checkSizes(function, problem, intermediate.get());
  if (intermediate)
    result.preferredWorkspace = intermediate->spanBytes();
  return result;
}

// The backends that serve `problem` under the environment of this call,
// and what the engine decides about it.
struct Decision {
  mireloStatus_t status = MIRELO_STATUS_SUCCESS;
  ServingBackends backends;
  Assessment assessment;
};

// Backends are chosen first, so a backend refusal is reported before any rank or size refusal.
Decision decide(const char* function, const BackendSelection& selection,
                const Problem& problem) {
  Decision decision;
  decision.status = chooseBackends(function, selection, problem.kind, decision.backends);
  if (decision.status != MIRELO_STATUS_SUCCESS)
    return decision;
  decision.assessment = assess(function, problem);
  decision.status = decision.assessment.status;
  return decision;
}

// The name under which a backend's kernel for `problem` is kept in the
// handle's kernel cache.
std::string kernelName(const Backend& backend, const Problem& problem) {
  std::string name = backend.name();
  name.append("/").append(operationName(problem.kind));
  name.append("/compute ").append(std::to_string(problem.compute)).append("/types");
  for (const TensorLayout& tensor : problem.tensors)
    if (tensor.present)
      name.append(" ").append(std::to_string(tensor.type));
  return name;
}

// Logs the primary backend with an empty role suffix and the partner with " (A/B partner)".
void logServed(const char* function, const char* backendName, const mireloPlan& plan,
               const char* role) {
  logFormatted(MIRELO_LOG_LEVEL_HEURISTICS_TRACE, function,
               "Backend: %s, Op: %s, workspace: %llu bytes%s", backendName,
               operationName(plan.mProblem.kind),
               static_cast<unsigned long long>(plan.mRequiredWorkspace), role);
}

} // namespace

// Goes through the registry, so a destroyed plan reports false.
bool isLivePlan(mireloPlan_t plan) { return plan != nullptr && livePlans().contains(plan); }

} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

// The preference starts with no autotuning, pedantic caching and zeros in the remaining fields.
mireloStatus_t mireloCreatePlanPreference(mireloHandle_t handle, mireloPlanPreference_t* pref,
                                          mireloAlgo_t algo, mireloJitMode_t jitMode) {
  static constexpr const char* kFunction = "mireloCreatePlanPreference";
  if (!isLiveHandle(handle))
    return refuseNotInitialized(kFunction, "handle");
  if (pref == nullptr)
    return refuseNotInitialized(kFunction, "preference pointer");
  if (!isKnownAlgorithm(algo))
    return refuseInvalidValue(kFunction, "algorithm");
  if (jitMode != MIRELO_JIT_MODE_NONE && jitMode != MIRELO_JIT_MODE_DEFAULT)
    return refuseInvalidValue(kFunction, "JIT mode");
  // Nothrow new reports allocation failure as null instead of throwing. The preference is freed if
  // registration fails.
  auto* created = new (std::nothrow)
      mireloPlanPreference{algo, jitMode, MIRELO_AUTOTUNE_MODE_NONE, MIRELO_CACHE_MODE_PEDANTIC, 0, 0};
  if (created == nullptr)
    return MIRELO_STATUS_ALLOC_FAILED;
  if (!livePreferences().add(created)) {
    delete created;
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  *pref = created;
  return MIRELO_STATUS_SUCCESS;
}

// Null is a no-op. An unregistered pointer is refused and not deleted.
mireloStatus_t mireloDestroyPlanPreference(mireloPlanPreference_t pref) {
  if (pref == nullptr)
    return MIRELO_STATUS_SUCCESS;
  if (!livePreferences().remove(pref))
    return refuseInvalidValue("mireloDestroyPlanPreference", "plan preference");
  delete pref;
  return MIRELO_STATUS_SUCCESS;
}

// An unknown attribute is refused as NOT_SUPPORTED before the buffer and size are checked.
mireloStatus_t mireloPlanPreferenceSetAttribute(mireloHandle_t handle,
                                                mireloPlanPreference_t pref,
                                                mireloPlanPreferenceAttribute_t attr,
                                                const void* buf, size_t sizeInBytes) {
  static constexpr const char* kFunction = "mireloPlanPreferenceSetAttribute";
  if (!isLiveHandle(handle))
    return refuseNotInitialized(kFunction, "handle");
  if (!isLivePreference(pref))
    return refuseNotInitialized(kFunction, "plan preference");
  void* field = nullptr;
  switch (attr) {
  case MIRELO_PLAN_PREFERENCE_AUTOTUNE_MODE:
    field = &pref->mAutotuneMode;
    break;
  case MIRELO_PLAN_PREFERENCE_CACHE_MODE:
    field = &pref->mCacheMode;
    break;
  case MIRELO_PLAN_PREFERENCE_INCREMENTAL_COUNT:
    field = &pref->mIncrementalCount;
    break;
  case MIRELO_PLAN_PREFERENCE_ALGO:
    field = &pref->mAlgo;
    break;
  case MIRELO_PLAN_PREFERENCE_KERNEL_RANK:
    field = &pref->mKernelRank;
    break;
  case MIRELO_PLAN_PREFERENCE_JIT:
    field = &pref->mJitMode;
    break;
  default:
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kFunction, "unknown plan-preference attribute %u",
                 static_cast<unsigned>(attr));
    return MIRELO_STATUS_NOT_SUPPORTED;
  }
  if (buf == nullptr)
    return refuseInvalidValue(kFunction, "buffer");
  // Every plan-preference attribute is one 4-byte value.
  if (sizeInBytes != 4)
    return refuseInvalidValue(kFunction, "attribute size");
  // The bytes are copied as given, with no range check on the value, which is why mireloCreatePlan
  // checks the algorithm again.
  std::memcpy(field, buf, 4);
  return MIRELO_STATUS_SUCCESS;
}

// MIN always gives 0, while DEFAULT and MAX both give the preferred workspace. For example, a
// trinary contraction whose intermediate spans 4096 bytes gives 0, 4096 and 4096; every other kind
// gives 0 for all three.
mireloStatus_t mireloEstimateWorkspaceSize(mireloHandle_t handle,
                                           mireloOperationDescriptor_t desc,
                                           mireloPlanPreference_t pref,
                                           mireloWorksizePreference_t workspacePref,
                                           uint64_t* workspaceSizeEstimate) {
  static constexpr const char* kFunction = "mireloEstimateWorkspaceSize";
  if (!isLiveHandle(handle))
    return refuseNotInitialized(kFunction, "handle");
  if (!isLiveOperationDescriptor(desc))
    return refuseNotInitialized(kFunction, "operation descriptor");
  if (!isLivePreference(pref))
    return refuseNotInitialized(kFunction, "plan preference");
  if (workspaceSizeEstimate == nullptr)
    return refuseNotInitialized(kFunction, "size pointer");
  if (workspacePref != MIRELO_WORKSPACE_MIN && workspacePref != MIRELO_WORKSPACE_DEFAULT &&
      workspacePref != MIRELO_WORKSPACE_MAX)
    return refuseInvalidValue(kFunction, "workspace preference");
  BackendSelection selection;
  if (const mireloStatus_t status = readBackendSelection(kFunction, selection);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  try {
    // The problem is built from the descriptor alone, so no tensor data is needed.
    const Problem problem = problemFrom(*desc);
    const Decision decision = decide(kFunction, selection, problem);
    if (decision.status != MIRELO_STATUS_SUCCESS)
      return decision.status;
    // The minimum is what the slowest way of running needs: nothing.
    *workspaceSizeEstimate =
        workspacePref == MIRELO_WORKSPACE_MIN ? 0 : decision.assessment.preferredWorkspace;
    return MIRELO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
}

// The handle's device must be current before any planning happens. The algorithm check repeats
// here because the preference may have been changed after creation.
mireloStatus_t mireloCreatePlan(mireloHandle_t handle, mireloPlan_t* plan,
                                mireloOperationDescriptor_t desc, mireloPlanPreference_t pref,
                                uint64_t workspaceSizeLimit) {
  static constexpr const char* kFunction = "mireloCreatePlan";
  if (!isLiveHandle(handle))
    return refuseNotInitialized(kFunction, "handle");
  if (plan == nullptr)
    return refuseNotInitialized(kFunction, "plan pointer");
  if (!isLiveOperationDescriptor(desc))
    return refuseNotInitialized(kFunction, "operation descriptor");
  if (!isLivePreference(pref))
    return refuseNotInitialized(kFunction, "plan preference");
  if (const mireloStatus_t status = checkHandleDeviceIsCurrent(kFunction, handle);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  BackendSelection selection;
  if (const mireloStatus_t status = readBackendSelection(kFunction, selection);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (!isKnownAlgorithm(pref->mAlgo)) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kFunction, "no kernel implements algorithm %d",
                 static_cast<int>(pref->mAlgo));
    return MIRELO_STATUS_NOT_SUPPORTED;
  }
  try {
    auto created = std::make_unique<mireloPlan>();
    created->mDevice = handle->mDevice;
    created->mProblem = problemFrom(*desc);
    const Decision decision = decide(kFunction, selection, created->mProblem);
    if (decision.status != MIRELO_STATUS_SUCCESS)
      return decision.status;
    created->mBackends = decision.backends;
    const Backend& primary = *decision.backends.primary;
    const Backend* partner = decision.backends.partner;
    // A trinary contraction keeps A * B in the workspace when it may; with
    // less workspace it multiplies all three factors in one pass.
    created->mTrinaryStrategy = TrinaryStrategy::Direct;
    created->mRequiredWorkspace = 0;
    // The staged strategy is chosen only when the whole intermediate fits. For example, with a
    // preferred workspace of 4096, a limit of 4095 gives Direct with 0 bytes required, and a limit
    // of 4096 gives Staged with 4096.
    if (created->mProblem.kind == MIRELO_CONTRACTION_TRINARY &&
        decision.assessment.preferredWorkspace <= workspaceSizeLimit) {
      created->mTrinaryStrategy = TrinaryStrategy::Staged;
      created->mRequiredWorkspace = decision.assessment.preferredWorkspace;
    }
    handle->mKernelCache.add(kernelName(primary, created->mProblem));
    if (partner != nullptr)
      handle->mKernelCache.add(kernelName(*partner, created->mProblem));
    // The plan is registered while the unique_ptr still owns it, so a registration failure frees
    // it.
    if (!livePlans().add(created.get()))
      return MIRELO_STATUS_ALLOC_FAILED;
    // The backend whose results the caller gets.
    const char* backendName = primary.name();
    logServed(kFunction, backendName, *created, "");
    if (partner != nullptr)
      logServed(kFunction, partner->name(), *created, " (A/B partner)");
    *plan = created.release();
    // The plan cache records the descriptor under the primary backend, the one whose results the
    // caller gets.
    handle->mPlanCache.recordPlan(*desc, backendName);
    return MIRELO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
}

// Null is a no-op. An unregistered or already destroyed plan is refused and not deleted.
mireloStatus_t mireloDestroyPlan(mireloPlan_t plan) {
  if (plan == nullptr)
    return MIRELO_STATUS_SUCCESS;
  if (!livePlans().remove(plan))
    return refuseInvalidValue("mireloDestroyPlan", "plan");
  delete plan;
  return MIRELO_STATUS_SUCCESS;
}

mireloStatus_t mireloPlanGetAttribute(mireloHandle_t handle, mireloPlan_t plan,
                                      mireloPlanAttribute_t attr, void* buf, size_t sizeInBytes) {
  static constexpr const char* kFunction = "mireloPlanGetAttribute";
  if (!isLiveHandle(handle))
    return refuseNotInitialized(kFunction, "handle");
  if (!isLivePlan(plan))
    return refuseNotInitialized(kFunction, "plan");
  // The required workspace is the only attribute. The size must be exactly 8 bytes, the width of
  // uint64_t.
  if (attr != MIRELO_PLAN_REQUIRED_WORKSPACE) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kFunction, "unknown plan attribute %u",
                 static_cast<unsigned>(attr));
    return MIRELO_STATUS_NOT_SUPPORTED;
  }
  if (buf == nullptr)
    return refuseInvalidValue(kFunction, "buffer");
  if (sizeInBytes != sizeof(uint64_t))
    return refuseInvalidValue(kFunction, "attribute size");
  std::memcpy(buf, &plan->mRequiredWorkspace, sizeof(uint64_t));
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
