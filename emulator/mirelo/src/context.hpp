// The record behind a mireloHandle_t and the checks of handle arguments.
#ifndef MIRELO_EMULATOR_CONTEXT_HPP
#define MIRELO_EMULATOR_CONTEXT_HPP

#include "kernel_cache.hpp"
#include "mirelo_types.h"
#include "plan_cache.hpp"

// One library handle. It belongs to the device that was current for the
// creating thread; work through it is meant for that device only.
struct mireloContext {
  int mDevice;
  // Starts empty for every handle, whatever earlier handles held.
  mirelo::emulator::PlanCache mPlanCache{};
  // The kernels that plans made through this handle run.
  mirelo::emulator::KernelCache mKernelCache{};
};

namespace mirelo::emulator {

// True for a handle made by mireloCreate and not destroyed yet.
bool isLiveHandle(mireloHandle_t handle);

// True for a descriptor made by mireloCreateTensorDescriptor and not
// destroyed yet.
bool isLiveTensorDescriptor(mireloTensorDescriptor_t desc);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_CONTEXT_HPP
