// Calls whose work the emulator does not perform yet: operation
// descriptors, plan preferences, plans, workspace estimates, execution and
// the plan and kernel caches.
//
// Each checks the arguments whose refusal does not depend on that work
// (handles, out-pointers, buffers, file names) and then answers
// MIRELO_STATUS_NOT_SUPPORTED, which callers treat as "this device cannot
// run it" rather than as a result. No call here reports success for work it
// did not do, and none writes an out-parameter.
#include <initializer_list>

#include "context.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"

using namespace mirelo::emulator;

namespace {

mireloStatus_t notInitialized(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is not initialized", what);
  return MIRELO_STATUS_NOT_INITIALIZED;
}

mireloStatus_t invalidValue(const char* function, const char* what) {
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "%s is null or out of range", what);
  return MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t notSupported(const char* function) {
  logMessage(MIRELO_LOG_LEVEL_ERROR, function,
             "not supported by the host emulator of the library");
  return MIRELO_STATUS_NOT_SUPPORTED;
}

// A plan is made for the device of its handle. With another device current
// the kernels would be built for the wrong device, so the handle refuses.
mireloStatus_t checkHandleDeviceIsCurrent(const char* function, mireloHandle_t handle) {
  int current = -1;
  const nuvError_t error = nuvGetDevice(&current);
  if (error != nuvSuccess) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "no current device: %s",
                 nuvGetErrorString(error));
    return MIRELO_STATUS_NUV_ERROR;
  }
  if (current != handle->mDevice) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function,
                 "handle device id %d differs from the current device id %d",
                 handle->mDevice, current);
    return MIRELO_STATUS_ARCH_MISMATCH;
  }
  return MIRELO_STATUS_SUCCESS;
}

// A pointer a call needs, named for the log.
struct Required {
  const void* pointer;
  const char* what;
};

// The argument checks every call here shares, in the order callers see
// their refusals: a live handle, then the objects the call works on or
// writes (NOT_INITIALIZED when absent), then the buffers or file names it
// reads or writes (INVALID_VALUE when absent).
mireloStatus_t checkArguments(const char* function, mireloHandle_t handle,
                              std::initializer_list<Required> objects,
                              std::initializer_list<Required> buffers = {}) {
  if (!isLiveHandle(handle))
    return notInitialized(function, "handle");
  for (const Required& object : objects)
    if (object.pointer == nullptr)
      return notInitialized(function, object.what);
  for (const Required& buffer : buffers)
    if (buffer.pointer == nullptr)
      return invalidValue(function, buffer.what);
  return MIRELO_STATUS_SUCCESS;
}

// checkArguments, then the refusal of the work itself.
mireloStatus_t refuseAfterChecks(const char* function, mireloHandle_t handle,
                                 std::initializer_list<Required> objects,
                                 std::initializer_list<Required> buffers = {}) {
  const mireloStatus_t status = checkArguments(function, handle, objects, buffers);
  return status != MIRELO_STATUS_SUCCESS ? status : notSupported(function);
}

// A create call that writes one object through `out`.
mireloStatus_t refuseCreate(const char* function, mireloHandle_t handle,
                            const void* out) {
  return refuseAfterChecks(function, handle, {{out, "output pointer"}});
}

// The emulator never creates these objects, so only null is a valid
// argument to their destroy calls.
mireloStatus_t refuseDestroy(const char* function, const void* object) {
  if (object == nullptr)
    return MIRELO_STATUS_SUCCESS;
  return invalidValue(function, "object");
}

// An execution call: handle and plan must be given.
mireloStatus_t refuseExecution(const char* function, mireloHandle_t handle,
                               mireloPlan_t plan) {
  return refuseAfterChecks(function, handle, {{plan, "plan"}});
}

} // namespace

extern "C" {

mireloStatus_t mireloCreateContraction(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t,
    const int32_t[], mireloOperator_t, mireloTensorDescriptor_t, const int32_t[],
    mireloOperator_t, mireloTensorDescriptor_t, const int32_t[], mireloOperator_t,
    mireloTensorDescriptor_t, const int32_t[], mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreateContraction", handle, desc);
}

mireloStatus_t mireloCreateContractionTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t,
    const int32_t[], mireloOperator_t, mireloTensorDescriptor_t, const int32_t[],
    mireloOperator_t, mireloTensorDescriptor_t, const int32_t[], mireloOperator_t,
    mireloTensorDescriptor_t, const int32_t[], mireloOperator_t, mireloTensorDescriptor_t,
    const int32_t[], mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreateContractionTrinary", handle, desc);
}

mireloStatus_t mireloCreatePermutation(mireloHandle_t handle,
                                       mireloOperationDescriptor_t* desc,
                                       mireloTensorDescriptor_t, const int32_t[],
                                       mireloOperator_t, mireloTensorDescriptor_t,
                                       const int32_t[], mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreatePermutation", handle, desc);
}

mireloStatus_t mireloCreateElementwiseBinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t,
    const int32_t[], mireloOperator_t, mireloTensorDescriptor_t, const int32_t[],
    mireloOperator_t, mireloTensorDescriptor_t, const int32_t[], mireloOperator_t,
    mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreateElementwiseBinary", handle, desc);
}

mireloStatus_t mireloCreateElementwiseTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t,
    const int32_t[], mireloOperator_t, mireloTensorDescriptor_t, const int32_t[],
    mireloOperator_t, mireloTensorDescriptor_t, const int32_t[], mireloOperator_t,
    mireloTensorDescriptor_t, const int32_t[], mireloOperator_t, mireloOperator_t,
    mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreateElementwiseTrinary", handle, desc);
}

mireloStatus_t mireloCreateReduction(mireloHandle_t handle,
                                     mireloOperationDescriptor_t* desc,
                                     mireloTensorDescriptor_t, const int32_t[],
                                     mireloOperator_t, mireloTensorDescriptor_t,
                                     const int32_t[], mireloOperator_t,
                                     mireloTensorDescriptor_t, const int32_t[],
                                     mireloOperator_t, mireloComputeDescriptor_t) {
  return refuseCreate("mireloCreateReduction", handle, desc);
}

mireloStatus_t mireloDestroyOperationDescriptor(mireloOperationDescriptor_t desc) {
  return refuseDestroy("mireloDestroyOperationDescriptor", desc);
}

mireloStatus_t mireloOperationDescriptorSetAttribute(mireloHandle_t handle,
                                                     mireloOperationDescriptor_t desc,
                                                     mireloOperationDescriptorAttribute_t,
                                                     const void* buf, size_t) {
  return refuseAfterChecks("mireloOperationDescriptorSetAttribute", handle,
                           {{desc, "operation descriptor"}}, {{buf, "buffer"}});
}

mireloStatus_t mireloOperationDescriptorGetAttribute(mireloHandle_t handle,
                                                     mireloOperationDescriptor_t desc,
                                                     mireloOperationDescriptorAttribute_t,
                                                     void* buf, size_t) {
  return refuseAfterChecks("mireloOperationDescriptorGetAttribute", handle,
                           {{desc, "operation descriptor"}}, {{buf, "buffer"}});
}

mireloStatus_t mireloCreatePlanPreference(mireloHandle_t handle,
                                          mireloPlanPreference_t* pref, mireloAlgo_t,
                                          mireloJitMode_t) {
  return refuseCreate("mireloCreatePlanPreference", handle, pref);
}

mireloStatus_t mireloDestroyPlanPreference(mireloPlanPreference_t pref) {
  return refuseDestroy("mireloDestroyPlanPreference", pref);
}

mireloStatus_t mireloPlanPreferenceSetAttribute(mireloHandle_t handle,
                                                mireloPlanPreference_t pref,
                                                mireloPlanPreferenceAttribute_t,
                                                const void* buf, size_t) {
  return refuseAfterChecks("mireloPlanPreferenceSetAttribute", handle,
                           {{pref, "plan preference"}}, {{buf, "buffer"}});
}

mireloStatus_t mireloEstimateWorkspaceSize(mireloHandle_t handle,
                                           mireloOperationDescriptor_t desc,
                                           mireloPlanPreference_t pref,
                                           mireloWorksizePreference_t,
                                           uint64_t* workspaceSizeEstimate) {
  return refuseAfterChecks("mireloEstimateWorkspaceSize", handle,
                           {{desc, "operation descriptor"},
                            {pref, "plan preference"},
                            {workspaceSizeEstimate, "size pointer"}});
}

mireloStatus_t mireloCreatePlan(mireloHandle_t handle, mireloPlan_t* plan,
                                mireloOperationDescriptor_t desc,
                                mireloPlanPreference_t pref, uint64_t) {
  static constexpr const char* kFunction = "mireloCreatePlan";
  if (const mireloStatus_t status =
          checkArguments(kFunction, handle,
                         {{plan, "plan pointer"},
                          {desc, "operation descriptor"},
                          {pref, "plan preference"}});
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (const mireloStatus_t status = checkHandleDeviceIsCurrent(kFunction, handle);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  return notSupported(kFunction);
}

mireloStatus_t mireloDestroyPlan(mireloPlan_t plan) {
  return refuseDestroy("mireloDestroyPlan", plan);
}

mireloStatus_t mireloPlanGetAttribute(mireloHandle_t handle, mireloPlan_t plan,
                                      mireloPlanAttribute_t, void* buf, size_t) {
  return refuseAfterChecks("mireloPlanGetAttribute", handle, {{plan, "plan"}},
                           {{buf, "buffer"}});
}

mireloStatus_t mireloContract(mireloHandle_t handle, mireloPlan_t plan, const void*,
                              const void*, const void*, const void*, const void*, void*,
                              void*, uint64_t, nuvStream_t) {
  return refuseExecution("mireloContract", handle, plan);
}

mireloStatus_t mireloContractTrinary(mireloHandle_t handle, mireloPlan_t plan,
                                     const void*, const void*, const void*, const void*,
                                     const void*, const void*, void*, void*, uint64_t,
                                     nuvStream_t) {
  return refuseExecution("mireloContractTrinary", handle, plan);
}

mireloStatus_t mireloPermute(mireloHandle_t handle, mireloPlan_t plan, const void*,
                             const void*, void*, nuvStream_t) {
  return refuseExecution("mireloPermute", handle, plan);
}

mireloStatus_t mireloElementwiseBinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                              const void*, const void*, const void*,
                                              const void*, void*, nuvStream_t) {
  return refuseExecution("mireloElementwiseBinaryExecute", handle, plan);
}

mireloStatus_t mireloElementwiseTrinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                               const void*, const void*, const void*,
                                               const void*, const void*, const void*,
                                               void*, nuvStream_t) {
  return refuseExecution("mireloElementwiseTrinaryExecute", handle, plan);
}

mireloStatus_t mireloReduce(mireloHandle_t handle, mireloPlan_t plan, const void*,
                            const void*, const void*, const void*, void*, void*, uint64_t,
                            nuvStream_t) {
  return refuseExecution("mireloReduce", handle, plan);
}

mireloStatus_t mireloWriteKernelCacheToFile(mireloHandle_t handle,
                                            const char filename[]) {
  return refuseAfterChecks("mireloWriteKernelCacheToFile", handle, {},
                           {{filename, "file name"}});
}

mireloStatus_t mireloReadKernelCacheFromFile(mireloHandle_t handle,
                                             const char filename[]) {
  return refuseAfterChecks("mireloReadKernelCacheFromFile", handle, {},
                           {{filename, "file name"}});
}

} // extern "C"
