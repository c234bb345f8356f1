// The six execute calls.
//
// Work runs synchronously on the calling thread: when a call returns, its
// results are in "device" memory, which is host memory, so any later
// synchronisation of the stream or the device finds it complete.
//
// Scalars are host values of the operation's compute type, read with
// memcpy, so they may lie at any address. An input that shares memory with
// the output is read from a copy taken before the first write, unless it
// addresses every element exactly where the output does (C and D may be
// one buffer): results never depend on the order elements are written in.
#include <complex>
#include <cstring>
#include <new>
#include <vector>

#include "argument_checks.hpp"
#include "context.hpp"
#include "element_access.hpp"
#include "kernels.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "plan.hpp"

namespace mirelo::emulator {
namespace {

// Widens the host scalar at `address` to complex double according to the plan's scalar type, so
// every kernel receives one scalar type; real types get a zero imaginary part. Any type not
// listed, 32-bit float among them, is read as a float.
std::complex<double> readScalar(const void* address, mireloComputeDescriptor_t compute) {
  switch (scalarTypeOf(compute)) {
  case MIRELO_R_16F: {
    _Float16 value;
    std::memcpy(&value, address, sizeof(value));
    return static_cast<double>(value);
  }
  case MIRELO_R_16BF: {
    uint16_t bits;
    std::memcpy(&bits, address, sizeof(bits));
    return static_cast<double>(bfloat16ToFloat(bits));
  }
  case MIRELO_R_64F: {
    double value;
    std::memcpy(&value, address, sizeof(value));
    return value;
  }
  case MIRELO_C_32F: {
    std::complex<float> value;
    std::memcpy(&value, address, sizeof(value));
    return {value.real(), value.imag()};
  }
  case MIRELO_C_64F: {
    std::complex<double> value;
    std::memcpy(&value, address, sizeof(value));
    return value;
  }
  default: {
    float value;
    std::memcpy(&value, address, sizeof(value));
    return static_cast<double>(value);
  }
  }
}

// The arguments of one execute call, checked.
class Execution {
public:
  // Stores the arguments without checking them. checkPlan must succeed before problem(), tensor(),
  // scalar() or operand() is used, since they dereference mPlan.
  Execution(const char* function, mireloHandle_t handle, mireloPlan_t plan,
            mireloOperationType_t kind)
      : mFunction(function), mHandle(handle), mPlan(plan), mKind(kind) {}

  // Handle, plan, the plan's kind and its device, in that order.
  mireloStatus_t checkPlan() const {
    // The handle is checked first, so a dead handle is the error reported even when the plan is
    // also bad.
    if (!isLiveHandle(mHandle))
      return refuseNotInitialized(mFunction, "handle");
    if (!isLivePlan(mPlan))
      return refuseNotInitialized(mFunction, "plan");
    // A plan made for one operation kind cannot be run by another kind's execute call, even when
    // its tensors would fit.
    if (mPlan->mProblem.kind != mKind) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction, "the plan is for a %s, not a %s",
                   operationName(mPlan->mProblem.kind), operationName(mKind));
      return MIRELO_STATUS_INVALID_VALUE;
    }
    // Handle and plan must come from the same device; the handle's device is the one current when
    // it was created.
    if (mPlan->mDevice != mHandle->mDevice) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction,
                   "plan device id %d differs from the handle device id %d", mPlan->mDevice,
                   mHandle->mDevice);
      return MIRELO_STATUS_ARCH_MISMATCH;
    }
    return MIRELO_STATUS_SUCCESS;
  }

  const Problem& problem() const { return mPlan->mProblem; }
  const TensorLayout& tensor(Slot slot) const { return mPlan->mProblem.tensors[slot]; }
  const char* function() const { return mFunction; }

  // `address` must be non-null; every caller checks its scalar pointers before this is reached.
  std::complex<double> scalar(const void* address) const {
    return readScalar(address, mPlan->mProblem.compute);
  }

  // The scale defaults to 1. Contractions and reductions pass alpha through call.alpha instead,
  // while the elementwise calls fold each of their scalars into its operand here.
  KernelOperand operand(Slot slot, const void* data, std::complex<double> scale = 1.0) const {
    const TensorLayout& layout = tensor(slot);
    return {data, layout.type, layout.op, scale};
  }

private:
  const char* mFunction;
  mireloHandle_t mHandle;
  mireloPlan_t mPlan;
  mireloOperationType_t mKind;
};

// Copies of inputs that overlap the output, alive until the kernel ends.
class OverlapGuard {
public:
  // The output layout is kept by reference, so it must outlive the guard; the callers pass tensors
  // of the plan's problem, which stays alive for the whole call.
  explicit OverlapGuard(void* output, const TensorLayout& outputLayout)
      : mOutput(static_cast<const unsigned char*>(output)), mOutputLayout(outputLayout),
        mOutputEnd(mOutput + outputLayout.spanBytes()) {}

  // `inPlaceSafe`: the input is read at each output element only, before
  // that element is written, so sharing the output's addressing is fine.
  const void* protect(const void* data, const TensorLayout& layout, bool inPlaceSafe) {
    const auto* begin = static_cast<const unsigned char*>(data);
    const auto* end = begin + layout.spanBytes();
    // Byte ranges are compared as half-open intervals. For example, an output covering [100, 164)
    // and an input starting at 164 do not overlap, so the input is used unchanged.
    if (end <= mOutput || begin >= mOutputEnd)
      return data;
    // Sharing is allowed only when the input starts exactly at the output and both layouts address
    // every element alike, checked in each direction. A partial or shifted overlap always gets a
    // copy.
    if (inPlaceSafe && begin == mOutput && layout.sameAddressing(mOutputLayout) &&
        mOutputLayout.sameAddressing(layout))
      return data;
    // The copy is taken now, before the kernel writes anything. Because the copies are held as
    // separate vectors, a later emplace_back may move them but leaves earlier data() pointers
    // valid. A bad_alloc here is turned into a status by guarded.
    mCopies.emplace_back(begin, end);
    return mCopies.back().data();
  }

private:
  const unsigned char* mOutput;
  const TensorLayout& mOutputLayout;
  const unsigned char* mOutputEnd;
  std::vector<std::vector<unsigned char>> mCopies;
};

// Every missing argument is reported as an invalid value, with `what` naming it in the log.
mireloStatus_t missing(const char* function, const char* what) {
  return refuseInvalidValue(function, what);
}

// Runs `body` and turns an exhausted heap into a status.
template <typename Body> mireloStatus_t guarded(Body&& body) {
  // Only heap exhaustion is turned into a status; any other exception leaves the call.
  try {
    body();
    return MIRELO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
}

mireloStatus_t checkWorkspace(const char* function, mireloPlan_t plan, const void* workspace,
                              uint64_t workspaceSize) {
  const uint64_t required = plan->mRequiredWorkspace;
  // A plan that needs no workspace ignores both the pointer and the size, so null is accepted.
  if (required == 0)
    return MIRELO_STATUS_SUCCESS;
  // For example, required 4096 with workspaceSize 1024 fails, and so does a null pointer with any
  // size. The log adds " (null)" only in the null case.
  if (workspace == nullptr || workspaceSize < required) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function,
                 "the plan needs %llu bytes of workspace, %llu given%s",
                 static_cast<unsigned long long>(required),
                 static_cast<unsigned long long>(workspaceSize),
                 workspace == nullptr ? " (null)" : "");
    return MIRELO_STATUS_INSUFFICIENT_WORKSPACE;
  }
  return MIRELO_STATUS_SUCCESS;
}

// The addend of a contraction or reduction (C) or of a trinary contraction
// (D): present in the plan, it needs beta, and its data unless beta is 0.
mireloStatus_t bindAddend(const Execution& execution, Slot slot, const void* beta,
                          const void* data, KernelCall& call) {
  // With no addend in the plan, beta and the data pointer are ignored and call.beta keeps its
  // default.
  if (!execution.tensor(slot).present)
    return MIRELO_STATUS_SUCCESS;
  if (beta == nullptr)
    return missing(execution.function(), "beta");
  call.beta = execution.scalar(beta);
  // A beta of exactly zero means the addend is never read, so its data may be null; hasAddend
  // stays false.
  if (call.beta == std::complex<double>(0.0))
    return MIRELO_STATUS_SUCCESS;
  if (data == nullptr)
    return missing(execution.function(), "the addend's data");
  call.hasAddend = true;
  call.addend = execution.operand(slot, data);
  return MIRELO_STATUS_SUCCESS;
}

} // namespace
} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloContract(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                              const void* A, const void* B, const void* beta, const void* C,
                              void* D, void* workspace, uint64_t workspaceSize,
                              nuvStream_t) {
  const Execution execution("mireloContract", handle, plan, MIRELO_CONTRACTION);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  const char* function = execution.function();
  if (alpha == nullptr)
    return missing(function, "alpha");
  if (A == nullptr || B == nullptr || D == nullptr)
    return missing(function, "tensor data");
  // The call is filled in before guarded runs, since reading alpha and binding the addend can fail
  // with a status of their own.
  KernelCall call;
  call.alpha = execution.scalar(alpha);
  if (const mireloStatus_t status = bindAddend(execution, kSlotC, beta, C, call);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  // The workspace is checked after the addend, so a missing beta or C is reported before a short
  // workspace.
  if (const mireloStatus_t status = checkWorkspace(function, plan, workspace, workspaceSize);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  return guarded([&] {
    const Problem& problem = execution.problem();
    const auto& t = problem.tensors;
    // The five entries are in slot order: A, B, a third input, the addend and the output. Null
    // marks a slot this operation does not use.
    const LoopNest nest = buildLoopNest({&t[kSlotA], &t[kSlotB], nullptr, &t[kSlotC], &t[kSlotD]});
    OverlapGuard overlap(D, t[kSlotD]);
    call.nest = &nest;
    call.acc = problem.accKind();
    // A and B are never treated as safe to share D in place, because a contraction reads each of
    // their elements for many output elements.
    call.inputs[0] = execution.operand(kSlotA, overlap.protect(A, t[kSlotA], false));
    call.inputs[1] = execution.operand(kSlotB, overlap.protect(B, t[kSlotB], false));
    call.numInputs = 2;
    if (call.hasAddend)
      call.addend.data = overlap.protect(call.addend.data, t[kSlotC], true);
    call.output = D;
    call.outputType = t[kSlotD].type;
    runContraction(call);
  });
}

mireloStatus_t mireloContractTrinary(mireloHandle_t handle, mireloPlan_t plan,
                                     const void* alpha, const void* A, const void* B,
                                     const void* C, const void* beta, const void* D, void* E,
                                     void* workspace, uint64_t workspaceSize, nuvStream_t) {
  const Execution execution("mireloContractTrinary", handle, plan,
                            MIRELO_CONTRACTION_TRINARY);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  const char* function = execution.function();
  if (alpha == nullptr)
    return missing(function, "alpha");
  if (A == nullptr || B == nullptr || C == nullptr || E == nullptr)
    return missing(function, "tensor data");
  KernelCall call;
  call.alpha = execution.scalar(alpha);
  if (const mireloStatus_t status = bindAddend(execution, kSlotD, beta, D, call);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (const mireloStatus_t status = checkWorkspace(function, plan, workspace, workspaceSize);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  return guarded([&] {
    const Problem& problem = execution.problem();
    const auto& t = problem.tensors;
    // All inputs are protected once against E, and the same pointers serve either strategy.
    OverlapGuard overlap(E, t[kSlotE]);
    const void* a = overlap.protect(A, t[kSlotA], false);
    const void* b = overlap.protect(B, t[kSlotB], false);
    const void* c = overlap.protect(C, t[kSlotC], false);
    if (call.hasAddend)
      call.addend.data = overlap.protect(call.addend.data, t[kSlotD], true);
    call.acc = problem.accKind();
    call.output = E;
    call.outputType = t[kSlotE].type;

    // The direct strategy contracts all three inputs in one loop nest, with D as the addend.
    if (plan->mTrinaryStrategy == TrinaryStrategy::Direct) {
      const LoopNest nest = buildLoopNest({&t[kSlotA], &t[kSlotB], &t[kSlotC], &t[kSlotD], &t[kSlotE]});
      call.nest = &nest;
      call.inputs[0] = execution.operand(kSlotA, a);
      call.inputs[1] = execution.operand(kSlotB, b);
      call.inputs[2] = execution.operand(kSlotC, c);
      call.numInputs = 3;
      runContraction(call);
      return;
    }

    // First A * B into the workspace, summed over the modes only they
    // share; then that product contracted with C.
    const TensorLayout product = trinaryIntermediate(problem);
    // The first pass has no addend and writes the intermediate product as its output.
    const LoopNest first = buildLoopNest({&t[kSlotA], &t[kSlotB], nullptr, nullptr, &product});
    KernelCall multiply;
    multiply.nest = &first;
    multiply.acc = call.acc;
    multiply.inputs[0] = execution.operand(kSlotA, a);
    multiply.inputs[1] = execution.operand(kSlotB, b);
    multiply.numInputs = 2;
    // The product goes into the caller's workspace, whose size was checked against the plan's
    // required workspace.
    multiply.output = workspace;
    multiply.outputType = product.type;
    // With alpha exactly zero the first pass is skipped; the second pass still runs and writes E.
    if (call.alpha != std::complex<double>(0.0))
      runContraction(multiply);

    // The second pass reads the product in place of A and C in place of B, with D as the addend
    // and E as the output.
    const LoopNest second = buildLoopNest({&product, &t[kSlotC], nullptr, &t[kSlotD], &t[kSlotE]});
    call.nest = &second;
    // The product is read with the identity operator and scale 1, since the first pass has already
    // applied A's and B's operators.
    call.inputs[0] = {workspace, product.type, MIRELO_OP_IDENTITY, 1.0};
    call.inputs[1] = execution.operand(kSlotC, c);
    call.numInputs = 2;
    runContraction(call);
  });
}

mireloStatus_t mireloPermute(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                             const void* A, void* B, nuvStream_t) {
  const Execution execution("mireloPermute", handle, plan, MIRELO_PERMUTATION);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  if (alpha == nullptr)
    return missing(execution.function(), "alpha");
  if (A == nullptr || B == nullptr)
    return missing(execution.function(), "tensor data");
  return guarded([&] {
    const auto& t = execution.problem().tensors;
    // Only A and B take part, so the loop nest is built from the first and last slots alone.
    const LoopNest nest = buildLoopNest({&t[kSlotA], nullptr, nullptr, nullptr, &t[kSlotB]});
    OverlapGuard overlap(B, t[kSlotB]);
    KernelCall call;
    call.nest = &nest;
    call.acc = execution.problem().accKind();
    call.inputs[0] =
        execution.operand(kSlotA, overlap.protect(A, t[kSlotA], true), execution.scalar(alpha));
    call.numInputs = 1;
    call.output = B;
    call.outputType = t[kSlotB].type;
    // A permutation combines nothing, so both combining operators are the identity.
    runElementwise(call, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY);
  });
}

mireloStatus_t mireloElementwiseBinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                              const void* alpha, const void* A,
                                              const void* gamma, const void* C, void* D,
                                              nuvStream_t) {
  const Execution execution("mireloElementwiseBinaryExecute", handle, plan,
                            MIRELO_ELEMENTWISE_BINARY);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  if (alpha == nullptr || gamma == nullptr)
    return missing(execution.function(), "alpha or gamma");
  if (A == nullptr || C == nullptr || D == nullptr)
    return missing(execution.function(), "tensor data");
  return guarded([&] {
    const Problem& problem = execution.problem();
    const auto& t = problem.tensors;
    // A and C take the first two input positions of the loop nest, with D as the output.
    const LoopNest nest = buildLoopNest({&t[kSlotA], &t[kSlotC], nullptr, nullptr, &t[kSlotD]});
    OverlapGuard overlap(D, t[kSlotD]);
    KernelCall call;
    call.nest = &nest;
    call.acc = problem.accKind();
    call.inputs[0] =
        execution.operand(kSlotA, overlap.protect(A, t[kSlotA], true), execution.scalar(alpha));
    call.inputs[1] =
        execution.operand(kSlotC, overlap.protect(C, t[kSlotC], true), execution.scalar(gamma));
    call.numInputs = 2;
    call.output = D;
    call.outputType = t[kSlotD].type;
    // opAC combines the two scaled inputs; the second operator is unused for two inputs and passed
    // as the identity.
    runElementwise(call, problem.opAC, MIRELO_OP_IDENTITY);
  });
}

mireloStatus_t mireloElementwiseTrinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                               const void* alpha, const void* A,
                                               const void* beta, const void* B,
                                               const void* gamma, const void* C, void* D,
                                               nuvStream_t) {
  const Execution execution("mireloElementwiseTrinaryExecute", handle, plan,
                            MIRELO_ELEMENTWISE_TRINARY);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  if (alpha == nullptr || beta == nullptr || gamma == nullptr)
    return missing(execution.function(), "alpha, beta or gamma");
  if (A == nullptr || B == nullptr || C == nullptr || D == nullptr)
    return missing(execution.function(), "tensor data");
  return guarded([&] {
    const Problem& problem = execution.problem();
    const auto& t = problem.tensors;
    // A, B and C fill the three input positions; there is no addend.
    const LoopNest nest = buildLoopNest({&t[kSlotA], &t[kSlotB], &t[kSlotC], nullptr, &t[kSlotD]});
    OverlapGuard overlap(D, t[kSlotD]);
    KernelCall call;
    call.nest = &nest;
    call.acc = problem.accKind();
    call.inputs[0] =
        execution.operand(kSlotA, overlap.protect(A, t[kSlotA], true), execution.scalar(alpha));
    call.inputs[1] =
        execution.operand(kSlotB, overlap.protect(B, t[kSlotB], true), execution.scalar(beta));
    call.inputs[2] =
        execution.operand(kSlotC, overlap.protect(C, t[kSlotC], true), execution.scalar(gamma));
    call.numInputs = 3;
    call.output = D;
    call.outputType = t[kSlotD].type;
    // opAC combines A with B, and opABC combines that result with C.
    runElementwise(call, problem.opAC, problem.opABC);
  });
}

mireloStatus_t mireloReduce(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                            const void* A, const void* beta, const void* C, void* D,
                            void* workspace, uint64_t workspaceSize, nuvStream_t) {
  const Execution execution("mireloReduce", handle, plan, MIRELO_REDUCTION);
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  const char* function = execution.function();
  if (alpha == nullptr)
    return missing(function, "alpha");
  if (A == nullptr || D == nullptr)
    return missing(function, "tensor data");
  KernelCall call;
  call.alpha = execution.scalar(alpha);
  if (const mireloStatus_t status = bindAddend(execution, kSlotC, beta, C, call);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (const mireloStatus_t status = checkWorkspace(function, plan, workspace, workspaceSize);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  return guarded([&] {
    const Problem& problem = execution.problem();
    const auto& t = problem.tensors;
    const LoopNest nest = buildLoopNest({&t[kSlotA], nullptr, nullptr, &t[kSlotC], &t[kSlotD]});
    OverlapGuard overlap(D, t[kSlotD]);
    call.nest = &nest;
    call.acc = problem.accKind();
    // An A with as many modes as D is treated as safe to share D in place; protect still requires
    // the two to address every element alike.
    const bool sameRank = t[kSlotA].modes.size() == t[kSlotD].modes.size();
    call.inputs[0] = execution.operand(kSlotA, overlap.protect(A, t[kSlotA], sameRank));
    call.numInputs = 1;
    if (call.hasAddend)
      call.addend.data = overlap.protect(call.addend.data, t[kSlotC], true);
    call.output = D;
    call.outputType = t[kSlotD].type;
    // opAC is passed to the reduction kernel along with the call.
    runReduction(call, problem.opAC);
  });
}

} // extern "C"
