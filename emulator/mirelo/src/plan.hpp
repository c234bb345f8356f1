// Plan preferences and plans.
#ifndef MIRELO_EMULATOR_PLAN_HPP
#define MIRELO_EMULATOR_PLAN_HPP

#include <cstdint>

#include "problem.hpp"

// What a mireloPlanPreference_t points to: the caller's wishes for the
// plans made with it. Only the algorithm changes what the engine does.
struct mireloPlanPreference {
  mireloAlgo_t mAlgo;
  mireloJitMode_t mJitMode;
  uint32_t mAutotuneMode;
  uint32_t mCacheMode;
  int32_t mIncrementalCount;
  int32_t mKernelRank;
};

// How a trinary contraction runs: the product of A and B into the
// workspace first, then the contraction with C; or all three factors in
// one pass, which needs no workspace.
enum class TrinaryStrategy { Staged, Direct };

// What a mireloPlan_t points to. It owns a copy of its problem and belongs
// to the device of the handle it was made with.
struct mireloPlan {
  int mDevice;
  mirelo::emulator::Problem mProblem;
  uint64_t mRequiredWorkspace;
  TrinaryStrategy mTrinaryStrategy;
};

namespace mirelo::emulator {

// True for a plan made by mireloCreatePlan and not destroyed yet.
bool isLivePlan(mireloPlan_t plan);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_PLAN_HPP
