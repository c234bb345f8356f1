// The flat function interface of the Mirelo tensor library.
//
// Every call but mireloGetErrorString and mireloGetVersion returns a
// mireloStatus_t. A call that fails leaves its out-parameters untouched,
// except mireloCreate, which always sets the handle to null on failure.
// Objects are owned by the caller between their create and destroy calls;
// every destroy call accepts null.
//
// Host emulator notes
// -------------------
// This build of the library runs on the CPU over the nuv runtime emulator,
// whose "device" memory is host memory. Environment variables it honours:
//
//   MIRELO_EMULATOR_ARCH_MISMATCH  set to anything but "" or "0": mireloCreate
//                                  answers MIRELO_STATUS_ARCH_MISMATCH (and
//                                  writes null), as on an unsupported device.
//                                  Read at every mireloCreate call.
//   NUV_VISIBLE_DEVICES            (runtime) comma list of the device ordinals
//                                  to show, renumbered from 0; "-1" or an
//                                  empty list shows none; the list ends at
//                                  its first invalid or repeated entry.
//   KOLT_VISIBLE_DEVICES           (runtime, lower layer) the same syntax,
//                                  applied before NUV_VISIBLE_DEVICES.
//
// The runtime emulates 2 devices; both visibility variables are read once,
// when the runtime is first used.
//
// Operations are computed on the host in the compute type (the 16-bit
// compute types accumulate in single precision): f16, bf16, f32 and f64
// tensors, and complex f32/f64 ones with the identity and conjugate
// operators and ADD or MUL. An execution checks its arguments at the call;
// on the null stream it then computes before returning, after the pending
// work of the blocking streams, and its status is the result. On a created
// stream the computation is enqueued as the stream's host work: it runs
// when the stream is synchronised or destroyed, at nuvFree or
// nuvDeviceSynchronize, and (for a stream created without
// nuvStreamNonBlocking) before any default-stream call; a failure there is
// reported by the next synchronisation. Plan creation refuses
// (NOT_SUPPORTED) any tensor spanning 2^31 bytes or more, the intermediate
// of a trinary contraction included, and ranks the kernels do not cover
// (permutations 2 to 6, elementwise operations and reductions up to 6).
// Operation-descriptor attributes are kept and read back; their padding is
// not applied.
//
// Two backends serve plans: zorb takes every kind; quarn declines trinary
// contractions, elementwise trinary operations and reductions, which zorb
// then serves unless fallback is off. MIRELO_BACKEND,
// MIRELO_BACKEND_FALLBACK and MIRELO_BACKEND_AB (two backends that both run
// every execution, the difference logged) choose them, read at every
// estimate and plan creation; a value outside their spellings is
// MIRELO_STATUS_INVALID_VALUE. Each handle keeps a plan cache
// (MIRELO_DISABLE_PLAN_CACHE, "1" or "ON" in any case, switches it off at
// each call) and a kernel cache: the names of the kernels its plans run,
// which mireloWriteKernelCacheToFile writes to a checked file (a new file
// renamed into place) and mireloReadKernelCacheFromFile adds back; a file
// that is not one this library wrote whole is MIRELO_STATUS_IO_ERROR and
// changes nothing.
#ifndef MIRELO_H
#define MIRELO_H

#include <cstddef>
#include <cstdint>

#include "mirelo_types.h"
#include "nuv_runtime_types.h"

#ifndef MIRELO_API
#define MIRELO_API __attribute__((visibility("default")))
#endif

// The library's version: major * 10000 + minor * 100 + patch.
#define MIRELO_MAJOR_VERSION 2
#define MIRELO_MINOR_VERSION 1
#define MIRELO_PATCH_VERSION 0
#define MIRELO_VERSION                                                         \
  (MIRELO_MAJOR_VERSION * 10000 + MIRELO_MINOR_VERSION * 100 +                 \
   MIRELO_PATCH_VERSION)

extern "C" {

// --- Handles, errors, version ----------------------------------------------

// Creates a handle bound to the device current for the calling thread.
MIRELO_API mireloStatus_t mireloCreate(mireloHandle_t* handle);
MIRELO_API mireloStatus_t mireloDestroy(mireloHandle_t handle);

// A printable text for every value, unknown values included.
MIRELO_API const char* mireloGetErrorString(mireloStatus_t status);
MIRELO_API size_t mireloGetVersion(void);

// --- Tensor descriptors -----------------------------------------------------

// `lens` and `strides` hold one entry per mode, in elements; null `strides`
// gives packed column-major strides (first mode fastest). Both arrays are
// copied.
MIRELO_API mireloStatus_t mireloCreateTensorDescriptor(
    mireloHandle_t handle, mireloTensorDescriptor_t* desc, uint32_t numModes,
    const int64_t* lens, const int64_t* strides, mireloDataType_t dataType,
    uint32_t alignmentRequirement);
MIRELO_API mireloStatus_t mireloDestroyTensorDescriptor(mireloTensorDescriptor_t desc);

// --- Operation descriptors --------------------------------------------------

// D = alpha * sum(opA(A) * opB(B)) + beta * opC(C) over equal mode labels;
// C may be absent (null descriptor and modes) or share D's descriptor.
MIRELO_API mireloStatus_t mireloCreateContraction(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descB, const int32_t modeB[], mireloOperator_t opB,
    mireloTensorDescriptor_t descC, const int32_t modeC[], mireloOperator_t opC,
    mireloTensorDescriptor_t descD, const int32_t modeD[],
    mireloComputeDescriptor_t descCompute);

// E = alpha * sum(opA(A) * opB(B) * opC(C)) + beta * opD(D).
MIRELO_API mireloStatus_t mireloCreateContractionTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descB, const int32_t modeB[], mireloOperator_t opB,
    mireloTensorDescriptor_t descC, const int32_t modeC[], mireloOperator_t opC,
    mireloTensorDescriptor_t descD, const int32_t modeD[], mireloOperator_t opD,
    mireloTensorDescriptor_t descE, const int32_t modeE[],
    mireloComputeDescriptor_t descCompute);

// B = alpha * opA(A), modes rearranged.
MIRELO_API mireloStatus_t mireloCreatePermutation(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descB, const int32_t modeB[],
    mireloComputeDescriptor_t descCompute);

// D = opAC(alpha * opA(A), gamma * opC(C)).
MIRELO_API mireloStatus_t mireloCreateElementwiseBinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descC, const int32_t modeC[], mireloOperator_t opC,
    mireloTensorDescriptor_t descD, const int32_t modeD[], mireloOperator_t opAC,
    mireloComputeDescriptor_t descCompute);

// D = opABC(opAB(alpha * opA(A), beta * opB(B)), gamma * opC(C)).
MIRELO_API mireloStatus_t mireloCreateElementwiseTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descB, const int32_t modeB[], mireloOperator_t opB,
    mireloTensorDescriptor_t descC, const int32_t modeC[], mireloOperator_t opC,
    mireloTensorDescriptor_t descD, const int32_t modeD[], mireloOperator_t opAB,
    mireloOperator_t opABC, mireloComputeDescriptor_t descCompute);

// D = alpha * reduce(opA(A)) + beta * opC(C) over the modes of A missing in D.
MIRELO_API mireloStatus_t mireloCreateReduction(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc,
    mireloTensorDescriptor_t descA, const int32_t modeA[], mireloOperator_t opA,
    mireloTensorDescriptor_t descC, const int32_t modeC[], mireloOperator_t opC,
    mireloTensorDescriptor_t descD, const int32_t modeD[],
    mireloOperator_t opReduce, mireloComputeDescriptor_t descCompute);

MIRELO_API mireloStatus_t mireloDestroyOperationDescriptor(mireloOperationDescriptor_t desc);

MIRELO_API mireloStatus_t mireloOperationDescriptorSetAttribute(
    mireloHandle_t handle, mireloOperationDescriptor_t desc,
    mireloOperationDescriptorAttribute_t attr, const void* buf, size_t sizeInBytes);
MIRELO_API mireloStatus_t mireloOperationDescriptorGetAttribute(
    mireloHandle_t handle, mireloOperationDescriptor_t desc,
    mireloOperationDescriptorAttribute_t attr, void* buf, size_t sizeInBytes);

// --- Plan preferences, workspace, plans ---------------------------------------

MIRELO_API mireloStatus_t mireloCreatePlanPreference(mireloHandle_t handle,
                                                     mireloPlanPreference_t* pref,
                                                     mireloAlgo_t algo,
                                                     mireloJitMode_t jitMode);
MIRELO_API mireloStatus_t mireloDestroyPlanPreference(mireloPlanPreference_t pref);
MIRELO_API mireloStatus_t mireloPlanPreferenceSetAttribute(
    mireloHandle_t handle, mireloPlanPreference_t pref,
    mireloPlanPreferenceAttribute_t attr, const void* buf, size_t sizeInBytes);

MIRELO_API mireloStatus_t mireloEstimateWorkspaceSize(
    mireloHandle_t handle, mireloOperationDescriptor_t desc,
    mireloPlanPreference_t pref, mireloWorksizePreference_t workspacePref,
    uint64_t* workspaceSizeEstimate);

// A plan belongs to the device of `handle`: with another device current on
// the calling thread the call answers MIRELO_STATUS_ARCH_MISMATCH.
MIRELO_API mireloStatus_t mireloCreatePlan(mireloHandle_t handle, mireloPlan_t* plan,
                                           mireloOperationDescriptor_t desc,
                                           mireloPlanPreference_t pref,
                                           uint64_t workspaceSizeLimit);
MIRELO_API mireloStatus_t mireloDestroyPlan(mireloPlan_t plan);
MIRELO_API mireloStatus_t mireloPlanGetAttribute(mireloHandle_t handle,
                                                 mireloPlan_t plan,
                                                 mireloPlanAttribute_t attr, void* buf,
                                                 size_t sizeInBytes);

// --- Execution ------------------------------------------------------------------
// Scalars are host addresses read in the operation's compute type; tensors
// are device addresses. Work is enqueued on `stream` (null: default stream).

MIRELO_API mireloStatus_t mireloContract(mireloHandle_t handle, mireloPlan_t plan,
                                         const void* alpha, const void* A, const void* B,
                                         const void* beta, const void* C, void* D,
                                         void* workspace, uint64_t workspaceSize,
                                         nuvStream_t stream);
MIRELO_API mireloStatus_t mireloContractTrinary(
    mireloHandle_t handle, mireloPlan_t plan, const void* alpha, const void* A,
    const void* B, const void* C, const void* beta, const void* D, void* E,
    void* workspace, uint64_t workspaceSize, nuvStream_t stream);
MIRELO_API mireloStatus_t mireloPermute(mireloHandle_t handle, mireloPlan_t plan,
                                        const void* alpha, const void* A, void* B,
                                        nuvStream_t stream);
MIRELO_API mireloStatus_t mireloElementwiseBinaryExecute(
    mireloHandle_t handle, mireloPlan_t plan, const void* alpha, const void* A,
    const void* gamma, const void* C, void* D, nuvStream_t stream);
MIRELO_API mireloStatus_t mireloElementwiseTrinaryExecute(
    mireloHandle_t handle, mireloPlan_t plan, const void* alpha, const void* A,
    const void* beta, const void* B, const void* gamma, const void* C, void* D,
    nuvStream_t stream);
MIRELO_API mireloStatus_t mireloReduce(mireloHandle_t handle, mireloPlan_t plan,
                                       const void* alpha, const void* A, const void* beta,
                                       const void* C, void* D, void* workspace,
                                       uint64_t workspaceSize, nuvStream_t stream);

// --- Plan cache and kernel cache ----------------------------------------------

MIRELO_API mireloStatus_t mireloHandleResizePlanCache(mireloHandle_t handle,
                                                      uint32_t numCachelines);
MIRELO_API mireloStatus_t mireloHandleWritePlanCacheToFile(mireloHandle_t handle,
                                                           const char filename[]);
MIRELO_API mireloStatus_t mireloHandleReadPlanCacheFromFile(mireloHandle_t handle,
                                                            const char filename[],
                                                            uint32_t* numCachelinesRead);
MIRELO_API mireloStatus_t mireloWriteKernelCacheToFile(mireloHandle_t handle,
                                                       const char filename[]);
MIRELO_API mireloStatus_t mireloReadKernelCacheFromFile(mireloHandle_t handle,
                                                        const char filename[]);

// --- Logger ---------------------------------------------------------------------
// Messages whose level is in the mask reach the callback synchronously,
// before the call that caused them returns. Neither setter logs anything
// itself, so a caller may hold its own lock around them. Called from inside
// a callback they change nothing and answer MIRELO_STATUS_NOT_SUPPORTED.

MIRELO_API mireloStatus_t mireloLoggerSetCallback(mireloLoggerCallback_t callback);
// `mask` is a bit set of mireloLogLevel_t values; 0 switches logging off.
MIRELO_API mireloStatus_t mireloLoggerSetMask(int32_t mask);
// Switches logging off for the rest of the process, whatever the mask.
MIRELO_API mireloStatus_t mireloLoggerForceDisable(void);

} // extern "C"

#endif // MIRELO_H
