// The six execute calls.
//
// A call checks its arguments and reads its scalars at once; the work
// itself runs on the caller's stream. On the default (null) stream it runs
// before the call returns. On a created stream it is enqueued and runs when
// that stream is waited for, so it holds everything it needs by value: the
// plan, the scalars and the caller's locals may be gone by then.
//
// Scalars are host values of the operation's compute type, read with
// memcpy, so they may lie at any address. An input that shares memory with
// the output is read from a copy taken before the first write, unless it
// addresses every element exactly where the output does (C and D may be
// one buffer): results never depend on the order elements are written in.
//
// A plan made in A/B mode runs its two backends on the same inputs: the
// output is put back to what it held before the first run, so an input that
// aliases it (C of an in-place contraction) is seen unchanged by both; the
// caller gets the first backend's result, and the largest difference is
// logged ("A/B zorb vs quarn: Op: ..., max |diff| 0, ...").
#include <array>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ab_comparison.hpp"
#include "argument_checks.hpp"
#include "context.hpp"
#include "element_access.hpp"
#include "kernels.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"
#include "plan.hpp"

namespace mirelo::emulator {
namespace {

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

// Everything one execution needs, by value.
struct Launch {
  const char* function = nullptr;
  Problem problem;
  TrinaryStrategy trinaryStrategy = TrinaryStrategy::Direct;
  ServingBackends backends;
  // The inputs' device data by operand slot; the addend's only when it is
  // read (hasAddend).
  std::array<const void*, kNumSlots> data{};
  void* output = nullptr;
  void* workspace = nullptr;
  // alpha scales A; beta the addend (contractions, reductions) or B
  // (elementwise trinary); gamma scales C of an elementwise operation.
  std::complex<double> alpha = 1.0;
  std::complex<double> beta = 0.0;
  std::complex<double> gamma = 1.0;
  bool hasAddend = false;

  const TensorLayout& tensor(Slot slot) const { return problem.tensors[slot]; }
  KernelOperand operand(Slot slot, const void* at, std::complex<double> scale = 1.0) const {
    const TensorLayout& layout = tensor(slot);
    return {at, layout.type, layout.op, scale};
  }
};

// Copies of inputs that overlap the output, alive until the kernel ends.
class OverlapGuard {
public:
  explicit OverlapGuard(void* output, const TensorLayout& outputLayout)
      : mOutput(static_cast<const unsigned char*>(output)), mOutputLayout(outputLayout),
        mOutputEnd(mOutput + outputLayout.spanBytes()) {}

  // `inPlaceSafe`: the input is read at each output element only, before
  // that element is written, so sharing the output's addressing is fine.
  const void* protect(const void* data, const TensorLayout& layout, bool inPlaceSafe) {
    const auto* begin = static_cast<const unsigned char*>(data);
    const auto* end = begin + layout.spanBytes();
    if (end <= mOutput || begin >= mOutputEnd)
      return data;
    if (inPlaceSafe && begin == mOutput && layout.sameAddressing(mOutputLayout) &&
        mOutputLayout.sameAddressing(layout))
      return data;
    mCopies.emplace_back(begin, end);
    return mCopies.back().data();
  }

private:
  const unsigned char* mOutput;
  const TensorLayout& mOutputLayout;
  const unsigned char* mOutputEnd;
  std::vector<std::vector<unsigned char>> mCopies;
};

// Each run* writes the output of one execution; std::bad_alloc escapes.

void runContractionLaunch(const Launch& l) {
  const auto& t = l.problem.tensors;
  const LoopNest nest = buildLoopNest({&t[kSlotA], &t[kSlotB], nullptr, &t[kSlotC], &t[kSlotD]});
  OverlapGuard overlap(l.output, t[kSlotD]);
  KernelCall call;
  call.nest = &nest;
  call.acc = l.problem.accKind();
  call.alpha = l.alpha;
  call.beta = l.beta;
  call.inputs[0] = l.operand(kSlotA, overlap.protect(l.data[kSlotA], t[kSlotA], false));
  call.inputs[1] = l.operand(kSlotB, overlap.protect(l.data[kSlotB], t[kSlotB], false));
  call.numInputs = 2;
  call.hasAddend = l.hasAddend;
  if (l.hasAddend)
    call.addend = l.operand(kSlotC, overlap.protect(l.data[kSlotC], t[kSlotC], true));
  call.output = l.output;
  call.outputType = t[kSlotD].type;
  runContraction(call);
}

void runTrinaryContractionLaunch(const Launch& l) {
  const auto& t = l.problem.tensors;
  OverlapGuard overlap(l.output, t[kSlotE]);
  const void* a = overlap.protect(l.data[kSlotA], t[kSlotA], false);
  const void* b = overlap.protect(l.data[kSlotB], t[kSlotB], false);
  const void* c = overlap.protect(l.data[kSlotC], t[kSlotC], false);
  KernelCall call;
  call.acc = l.problem.accKind();
  call.alpha = l.alpha;
  call.beta = l.beta;
  call.hasAddend = l.hasAddend;
  if (l.hasAddend)
    call.addend = l.operand(kSlotD, overlap.protect(l.data[kSlotD], t[kSlotD], true));
  call.output = l.output;
  call.outputType = t[kSlotE].type;

  if (l.trinaryStrategy == TrinaryStrategy::Direct) {
    const LoopNest nest =
        buildLoopNest({&t[kSlotA], &t[kSlotB], &t[kSlotC], &t[kSlotD], &t[kSlotE]});
    call.nest = &nest;
    call.inputs[0] = l.operand(kSlotA, a);
    call.inputs[1] = l.operand(kSlotB, b);
    call.inputs[2] = l.operand(kSlotC, c);
    call.numInputs = 3;
    runContraction(call);
    return;
  }

  // First A * B into the workspace, summed over the modes only they share;
  // then that product contracted with C.
  const TensorLayout product = trinaryIntermediate(l.problem);
  const LoopNest first = buildLoopNest({&t[kSlotA], &t[kSlotB], nullptr, nullptr, &product});
  KernelCall multiply;
  multiply.nest = &first;
  multiply.acc = call.acc;
  multiply.inputs[0] = l.operand(kSlotA, a);
  multiply.inputs[1] = l.operand(kSlotB, b);
  multiply.numInputs = 2;
  multiply.output = l.workspace;
  multiply.outputType = product.type;
  if (call.alpha != std::complex<double>(0.0))
    runContraction(multiply);

  const LoopNest second = buildLoopNest({&product, &t[kSlotC], nullptr, &t[kSlotD], &t[kSlotE]});
  call.nest = &second;
  call.inputs[0] = {l.workspace, product.type, MIRELO_OP_IDENTITY, 1.0};
  call.inputs[1] = l.operand(kSlotC, c);
  call.numInputs = 2;
  runContraction(call);
}

void runPermutationLaunch(const Launch& l) {
  const auto& t = l.problem.tensors;
  const LoopNest nest = buildLoopNest({&t[kSlotA], nullptr, nullptr, nullptr, &t[kSlotB]});
  OverlapGuard overlap(l.output, t[kSlotB]);
  KernelCall call;
  call.nest = &nest;
  call.acc = l.problem.accKind();
  call.inputs[0] = l.operand(kSlotA, overlap.protect(l.data[kSlotA], t[kSlotA], true), l.alpha);
  call.numInputs = 1;
  call.output = l.output;
  call.outputType = t[kSlotB].type;
  runElementwise(call, MIRELO_OP_IDENTITY, MIRELO_OP_IDENTITY);
}

void runElementwiseLaunch(const Launch& l) {
  const auto& t = l.problem.tensors;
  const bool trinary = l.problem.kind == MIRELO_ELEMENTWISE_TRINARY;
  const LoopNest nest = buildLoopNest(
      {&t[kSlotA], trinary ? &t[kSlotB] : &t[kSlotC], trinary ? &t[kSlotC] : nullptr, nullptr,
       &t[kSlotD]});
  OverlapGuard overlap(l.output, t[kSlotD]);
  KernelCall call;
  call.nest = &nest;
  call.acc = l.problem.accKind();
  call.inputs[0] = l.operand(kSlotA, overlap.protect(l.data[kSlotA], t[kSlotA], true), l.alpha);
  if (trinary) {
    call.inputs[1] = l.operand(kSlotB, overlap.protect(l.data[kSlotB], t[kSlotB], true), l.beta);
    call.inputs[2] = l.operand(kSlotC, overlap.protect(l.data[kSlotC], t[kSlotC], true), l.gamma);
    call.numInputs = 3;
  } else {
    call.inputs[1] = l.operand(kSlotC, overlap.protect(l.data[kSlotC], t[kSlotC], true), l.gamma);
    call.numInputs = 2;
  }
  call.output = l.output;
  call.outputType = t[kSlotD].type;
  runElementwise(call, l.problem.opAC, trinary ? l.problem.opABC : MIRELO_OP_IDENTITY);
}

void runReductionLaunch(const Launch& l) {
  const auto& t = l.problem.tensors;
  const LoopNest nest = buildLoopNest({&t[kSlotA], nullptr, nullptr, &t[kSlotC], &t[kSlotD]});
  OverlapGuard overlap(l.output, t[kSlotD]);
  KernelCall call;
  call.nest = &nest;
  call.acc = l.problem.accKind();
  call.alpha = l.alpha;
  call.beta = l.beta;
  const bool sameRank = t[kSlotA].modes.size() == t[kSlotD].modes.size();
  call.inputs[0] = l.operand(kSlotA, overlap.protect(l.data[kSlotA], t[kSlotA], sameRank));
  call.numInputs = 1;
  call.hasAddend = l.hasAddend;
  if (l.hasAddend)
    call.addend = l.operand(kSlotC, overlap.protect(l.data[kSlotC], t[kSlotC], true));
  call.output = l.output;
  call.outputType = t[kSlotD].type;
  runReduction(call, l.problem.opAC);
}

void compute(const Launch& l) {
  switch (l.problem.kind) {
  case MIRELO_CONTRACTION:
    return runContractionLaunch(l);
  case MIRELO_CONTRACTION_TRINARY:
    return runTrinaryContractionLaunch(l);
  case MIRELO_PERMUTATION:
    return runPermutationLaunch(l);
  case MIRELO_ELEMENTWISE_BINARY:
  case MIRELO_ELEMENTWISE_TRINARY:
    return runElementwiseLaunch(l);
  case MIRELO_REDUCTION:
    return runReductionLaunch(l);
  }
}

// Both backends of an A/B plan on the same inputs; the first one's result
// stays in the output.
void computeBoth(const Launch& l) {
  const TensorLayout& out = l.problem.output();
  auto* output = static_cast<unsigned char*>(l.output);
  const size_t span = out.spanBytes();
  const std::vector<unsigned char> before(output, output + span);
  compute(l);
  const std::vector<unsigned char> first(output, output + span);
  std::memcpy(output, before.data(), span);
  compute(l);
  const double diff = maxAbsDifference(out, first.data(), output);
  std::memcpy(output, first.data(), span);
  // A difference is a finding, not a trace.
  logFormatted(diff == 0.0 ? MIRELO_LOG_LEVEL_HEURISTICS_TRACE : MIRELO_LOG_LEVEL_ERROR,
               l.function, "A/B %s vs %s: Op: %s, max |diff| %g, elements: %llu",
               l.backends.primary->name(), l.backends.partner->name(),
               operationName(l.problem.kind), diff,
               static_cast<unsigned long long>(elementCount(out)));
}

// One execution on its way to a stream.
class Job {
public:
  explicit Job(Launch launch) : mLaunch(std::move(launch)) {}

  mireloStatus_t run() const {
    try {
      if (mLaunch.backends.partner != nullptr)
        computeBoth(mLaunch);
      else
        compute(mLaunch);
      return MIRELO_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
      logMessage(MIRELO_LOG_LEVEL_ERROR, mLaunch.function, "out of memory while executing");
      return MIRELO_STATUS_ALLOC_FAILED;
    }
  }

  // The stream's host work: runs the job and frees it.
  static nuvError_t runEnqueued(void* userData) {
    const std::unique_ptr<Job> job(static_cast<Job*>(userData));
    return job->run() == MIRELO_STATUS_SUCCESS ? nuvSuccess : nuvErrorLaunchFailure;
  }

private:
  Launch mLaunch;
};

// Runs `launch` now on the default stream, or enqueues it on `stream`.
mireloStatus_t submit(Launch&& launch, nuvStream_t stream) {
  const char* function = launch.function;
  std::unique_ptr<Job> job;
  try {
    job = std::make_unique<Job>(std::move(launch));
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  if (stream == nullptr) {
    // Default-stream work follows the work of the streams that block it.
    nuvStreamSynchronize(nullptr);
    return job->run();
  }
  const nuvError_t error = nuvLaunchHostFunc(stream, &Job::runEnqueued, job.get());
  if (error != nuvSuccess) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "cannot enqueue on the stream: %s",
                 nuvGetErrorString(error));
    return MIRELO_STATUS_NUV_ERROR;
  }
  job.release(); // the stream owns it now
  return MIRELO_STATUS_SUCCESS;
}

// The arguments of one execute call, checked.
class Execution {
public:
  Execution(const char* function, mireloHandle_t handle, mireloPlan_t plan,
            mireloOperationType_t kind)
      : mFunction(function), mHandle(handle), mPlan(plan), mKind(kind) {}

  // Handle, plan, the plan's kind and its device, in that order.
  mireloStatus_t checkPlan() const {
    if (!isLiveHandle(mHandle))
      return refuseNotInitialized(mFunction, "handle");
    if (!isLivePlan(mPlan))
      return refuseNotInitialized(mFunction, "plan");
    if (mPlan->mProblem.kind != mKind) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction, "the plan is for a %s, not a %s",
                   operationName(mPlan->mProblem.kind), operationName(mKind));
      return MIRELO_STATUS_INVALID_VALUE;
    }
    if (mPlan->mDevice != mHandle->mDevice) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction,
                   "plan device id %d differs from the handle device id %d", mPlan->mDevice,
                   mHandle->mDevice);
      return MIRELO_STATUS_ARCH_MISMATCH;
    }
    return MIRELO_STATUS_SUCCESS;
  }

  const char* function() const { return mFunction; }
  const TensorLayout& tensor(Slot slot) const { return mPlan->mProblem.tensors[slot]; }

  std::complex<double> scalar(const void* address) const {
    return readScalar(address, mPlan->mProblem.compute);
  }

  mireloStatus_t missing(const char* what) const { return refuseInvalidValue(mFunction, what); }

  mireloStatus_t checkWorkspace(const void* workspace, uint64_t workspaceSize) const {
    const uint64_t required = mPlan->mRequiredWorkspace;
    if (required == 0)
      return MIRELO_STATUS_SUCCESS;
    if (workspace == nullptr || workspaceSize < required) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction,
                   "the plan needs %llu bytes of workspace, %llu given%s",
                   static_cast<unsigned long long>(required),
                   static_cast<unsigned long long>(workspaceSize),
                   workspace == nullptr ? " (null)" : "");
      return MIRELO_STATUS_INSUFFICIENT_WORKSPACE;
    }
    return MIRELO_STATUS_SUCCESS;
  }

  // The addend of a contraction or reduction (C) or of a trinary
  // contraction (D): present in the plan, it needs beta, and its data
  // unless beta is 0.
  mireloStatus_t bindAddend(Slot slot, const void* beta, const void* data,
                            Launch& launch) const {
    if (!tensor(slot).present)
      return MIRELO_STATUS_SUCCESS;
    if (beta == nullptr)
      return missing("beta");
    launch.beta = scalar(beta);
    if (launch.beta == std::complex<double>(0.0))
      return MIRELO_STATUS_SUCCESS;
    if (data == nullptr)
      return missing("the addend's data");
    launch.hasAddend = true;
    launch.data[slot] = data;
    return MIRELO_STATUS_SUCCESS;
  }

  // A launch of the plan, with nothing bound yet; bad_alloc escapes.
  Launch launch(void* output) const {
    Launch launch;
    launch.function = mFunction;
    launch.problem = mPlan->mProblem;
    launch.trinaryStrategy = mPlan->mTrinaryStrategy;
    launch.backends = mPlan->mBackends;
    launch.output = output;
    return launch;
  }

private:
  const char* mFunction;
  mireloHandle_t mHandle;
  mireloPlan_t mPlan;
  mireloOperationType_t mKind;
};

// Checks the plan, then has `bind` check the call's own arguments and bind
// them into a launch of the plan, then submits it.
template <typename Bind>
mireloStatus_t execute(const Execution& execution, void* output, nuvStream_t stream,
                       Bind&& bind) {
  if (const mireloStatus_t status = execution.checkPlan(); status != MIRELO_STATUS_SUCCESS)
    return status;
  Launch launch;
  try {
    launch = execution.launch(output);
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
  if (const mireloStatus_t status = bind(launch); status != MIRELO_STATUS_SUCCESS)
    return status;
  return submit(std::move(launch), stream);
}

} // namespace
} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloContract(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                              const void* A, const void* B, const void* beta, const void* C,
                              void* D, void* workspace, uint64_t workspaceSize,
                              nuvStream_t stream) {
  const Execution execution("mireloContract", handle, plan, MIRELO_CONTRACTION);
  return execute(execution, D, stream, [&](Launch& launch) {
    if (alpha == nullptr)
      return execution.missing("alpha");
    if (A == nullptr || B == nullptr || D == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    if (const mireloStatus_t status = execution.bindAddend(kSlotC, beta, C, launch);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const mireloStatus_t status = execution.checkWorkspace(workspace, workspaceSize);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    launch.data[kSlotA] = A;
    launch.data[kSlotB] = B;
    launch.workspace = workspace;
    return MIRELO_STATUS_SUCCESS;
  });
}

mireloStatus_t mireloContractTrinary(mireloHandle_t handle, mireloPlan_t plan,
                                     const void* alpha, const void* A, const void* B,
                                     const void* C, const void* beta, const void* D, void* E,
                                     void* workspace, uint64_t workspaceSize,
                                     nuvStream_t stream) {
  const Execution execution("mireloContractTrinary", handle, plan, MIRELO_CONTRACTION_TRINARY);
  return execute(execution, E, stream, [&](Launch& launch) {
    if (alpha == nullptr)
      return execution.missing("alpha");
    if (A == nullptr || B == nullptr || C == nullptr || E == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    if (const mireloStatus_t status = execution.bindAddend(kSlotD, beta, D, launch);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const mireloStatus_t status = execution.checkWorkspace(workspace, workspaceSize);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    launch.data[kSlotA] = A;
    launch.data[kSlotB] = B;
    launch.data[kSlotC] = C;
    launch.workspace = workspace;
    return MIRELO_STATUS_SUCCESS;
  });
}

mireloStatus_t mireloPermute(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                             const void* A, void* B, nuvStream_t stream) {
  const Execution execution("mireloPermute", handle, plan, MIRELO_PERMUTATION);
  return execute(execution, B, stream, [&](Launch& launch) {
    if (alpha == nullptr)
      return execution.missing("alpha");
    if (A == nullptr || B == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    launch.data[kSlotA] = A;
    return MIRELO_STATUS_SUCCESS;
  });
}

mireloStatus_t mireloElementwiseBinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                              const void* alpha, const void* A,
                                              const void* gamma, const void* C, void* D,
                                              nuvStream_t stream) {
  const Execution execution("mireloElementwiseBinaryExecute", handle, plan,
                            MIRELO_ELEMENTWISE_BINARY);
  return execute(execution, D, stream, [&](Launch& launch) {
    if (alpha == nullptr || gamma == nullptr)
      return execution.missing("alpha or gamma");
    if (A == nullptr || C == nullptr || D == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    launch.gamma = execution.scalar(gamma);
    launch.data[kSlotA] = A;
    launch.data[kSlotC] = C;
    return MIRELO_STATUS_SUCCESS;
  });
}

mireloStatus_t mireloElementwiseTrinaryExecute(mireloHandle_t handle, mireloPlan_t plan,
                                               const void* alpha, const void* A,
                                               const void* beta, const void* B,
                                               const void* gamma, const void* C, void* D,
                                               nuvStream_t stream) {
  const Execution execution("mireloElementwiseTrinaryExecute", handle, plan,
                            MIRELO_ELEMENTWISE_TRINARY);
  return execute(execution, D, stream, [&](Launch& launch) {
    if (alpha == nullptr || beta == nullptr || gamma == nullptr)
      return execution.missing("alpha, beta or gamma");
    if (A == nullptr || B == nullptr || C == nullptr || D == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    launch.beta = execution.scalar(beta);
    launch.gamma = execution.scalar(gamma);
    launch.data[kSlotA] = A;
    launch.data[kSlotB] = B;
    launch.data[kSlotC] = C;
    return MIRELO_STATUS_SUCCESS;
  });
}

mireloStatus_t mireloReduce(mireloHandle_t handle, mireloPlan_t plan, const void* alpha,
                            const void* A, const void* beta, const void* C, void* D,
                            void* workspace, uint64_t workspaceSize, nuvStream_t stream) {
  const Execution execution("mireloReduce", handle, plan, MIRELO_REDUCTION);
  return execute(execution, D, stream, [&](Launch& launch) {
    if (alpha == nullptr)
      return execution.missing("alpha");
    if (A == nullptr || D == nullptr)
      return execution.missing("tensor data");
    launch.alpha = execution.scalar(alpha);
    if (const mireloStatus_t status = execution.bindAddend(kSlotC, beta, C, launch);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const mireloStatus_t status = execution.checkWorkspace(workspace, workspaceSize);
        status != MIRELO_STATUS_SUCCESS)
      return status;
    launch.data[kSlotA] = A;
    launch.workspace = workspace;
    return MIRELO_STATUS_SUCCESS;
  });
}

} // extern "C"
