// The engine's kernels, instantiated once per accumulation type.
#include "kernels.hpp"

#include <algorithm>
#include <limits>

#include "element_access.hpp"
#include "operators.hpp"

namespace mirelo::emulator {
namespace {

using Offsets = std::array<int64_t, kNestOperands>;

// Calls fn(offsets) for every index of the loop modes [first, last) of
// `nest`, starting from `offsets`; the first of those modes runs fastest.
// Offsets are carried from one index to the next instead of recomputed.
template <typename Fn>
void walk(const LoopNest& nest, size_t first, size_t last, Offsets offsets, Fn&& fn) {
  // Zero modes mean a single visit at `offsets`, as for a scalar output or a contraction with
  // nothing to sum.
  const size_t rank = last - first;
  if (rank == 0) {
    fn(offsets);
    return;
  }
  const int64_t* extents = nest.extents.data() + first;
  const std::array<int64_t, kNestOperands>* strides = nest.strides.data() + first;
  // An odometer over modes 1 to rank - 1; mode 0 is the inner loop, so index[0] is never used.
  // rank must not exceed kMaxLoopModes.
  int64_t index[kMaxLoopModes];
  std::fill_n(index, rank, int64_t{0});
  for (;;) {
    // `inner` advances along mode 0 while `offsets` stays at the start of the current row.
    Offsets inner = offsets;
    for (int64_t i = 0; i < extents[0]; ++i) {
      fn(inner);
      for (unsigned k = 0; k < kNestOperands; ++k)
        inner[k] += strides[0][k];
    }
    size_t mode = 1;
    // Example: extents {2, 3} with strides {1, 2} for one operand visit 0, 1; then offsets += 2
    // gives 2, 3 and then 4, 5; at index 3 mode 1 resets, offsets -= 2 * (3 - 1) brings it back to
    // 0, and the walk ends.
    for (; mode < rank; ++mode) {
      if (++index[mode] < extents[mode]) {
        for (unsigned k = 0; k < kNestOperands; ++k)
          offsets[k] += strides[mode][k];
        break;
      }
      // Subtracting extent - 1 strides returns this mode to index 0 before the carry moves on to
      // the next mode.
      index[mode] = 0;
      for (unsigned k = 0; k < kNestOperands; ++k)
        offsets[k] -= strides[mode][k] * (extents[mode] - 1);
    }
    if (mode == rank)
      return;
  }
}

// A real accumulator keeps only the real part; the imaginary part is dropped.
template <typename Acc> Acc toAcc(std::complex<double> value) {
  if constexpr (IsComplexAcc<Acc>::value)
    return Acc(static_cast<typename Acc::value_type>(value.real()),
               static_cast<typename Acc::value_type>(value.imag()));
  else
    return static_cast<Acc>(value.real());
}

bool isZero(std::complex<double> value) { return value == std::complex<double>(0.0); }

// An operand bound to its loader.
template <typename Acc> struct BoundInput {
  const void* data;
  LoadFn<Acc> load;
  mireloOperator_t op;
  Acc scale;

  explicit BoundInput(const KernelOperand& operand)
      : data(operand.data), load(loaderFor<Acc>(operand.type)), op(operand.op),
        scale(toAcc<Acc>(operand.scale)) {}

  Acc operator()(int64_t offset) const { return applyUnary(op, load(data, offset)); }
};

// Starting values chosen so the first applyBinary yields the first element: -infinity for MAX,
// +infinity for MIN, 1 for MUL, 0 otherwise. For complex accumulators MAX and MIN get 0.
template <typename Acc> Acc reduceIdentity(mireloOperator_t op) {
  if constexpr (!IsComplexAcc<Acc>::value) {
    if (op == MIRELO_OP_MAX)
      return -std::numeric_limits<Acc>::infinity();
    if (op == MIRELO_OP_MIN)
      return std::numeric_limits<Acc>::infinity();
  }
  return op == MIRELO_OP_MUL ? Acc(1) : Acc(0);
}

// Finishes one output element: alpha * value + beta * op(addend).
template <typename Acc> struct OutputWriter {
  void* data;
  StoreFn<Acc> store;
  Acc alpha;
  Acc beta;
  bool readAddend;
  BoundInput<Acc> addend;

  // readAddend is fixed once per call, so with beta zero the addend is never loaded and a NaN in
  // it cannot reach the output through 0 * NaN.
  explicit OutputWriter(const KernelCall& call)
      : data(call.output), store(storerFor<Acc>(call.outputType)), alpha(toAcc<Acc>(call.alpha)),
        beta(toAcc<Acc>(call.beta)), readAddend(call.hasAddend && !isZero(call.beta)),
        addend(call.addend) {}

  void operator()(const Offsets& at, Acc value) const {
    Acc result = alpha * value;
    if (readAddend)
      result = result + beta * addend(at[kNestAddend]);
    store(data, at[kNestOut], result);
  }
};

template <typename Acc> void contract(const KernelCall& call) {
  const LoopNest& nest = *call.nest;
  // All three inputs are bound even for two-input calls; in2 is called only when numInputs is 3.
  const BoundInput<Acc> in0(call.inputs[0]), in1(call.inputs[1]), in2(call.inputs[2]);
  const unsigned numInputs = call.numInputs;
  const bool readInputs = !isZero(call.alpha);
  const OutputWriter<Acc> write(call);
  // The outer walk visits each output element; the inner walk starts from that element's offsets
  // and runs the remaining modes, so each input offset combines output and summed indices.
  walk(nest, 0, nest.numOutputModes, Offsets{}, [&](const Offsets& at) {
    Acc sum = Acc(0);
    if (readInputs) {
      walk(nest, nest.numOutputModes, nest.extents.size(), at, [&](const Offsets& o) {
        Acc product = in0(o[kNestIn0]) * in1(o[kNestIn1]);
        if (numInputs == 3)
          product = product * in2(o[kNestIn2]);
        sum = sum + product;
      });
    }
    write(at, sum);
  });
}

template <typename Acc> void reduce(const KernelCall& call, mireloOperator_t reduceOp) {
  const LoopNest& nest = *call.nest;
  const BoundInput<Acc> in0(call.inputs[0]);
  const bool readInputs = !isZero(call.alpha);
  const OutputWriter<Acc> write(call);
  walk(nest, 0, nest.numOutputModes, Offsets{}, [&](const Offsets& at) {
    // With alpha zero the reduced term is exactly zero, whatever the
    // operator: A is not read, and the identity of MAX or MIN (an
    // infinity) times zero would be NaN.
    Acc accumulated = Acc(0);
    if (readInputs) {
      accumulated = reduceIdentity<Acc>(reduceOp);
      walk(nest, nest.numOutputModes, nest.extents.size(), at, [&](const Offsets& o) {
        accumulated = applyBinary(reduceOp, accumulated, in0(o[kNestIn0]));
      });
    }
    write(at, accumulated);
  });
}

template <typename Acc>
void elementwise(const KernelCall& call, mireloOperator_t first, mireloOperator_t second) {
  const LoopNest& nest = *call.nest;
  const BoundInput<Acc> in0(call.inputs[0]), in1(call.inputs[1]), in2(call.inputs[2]);
  const unsigned numInputs = call.numInputs;
  const StoreFn<Acc> store = storerFor<Acc>(call.outputType);
  void* out = call.output;
  walk(nest, 0, nest.numOutputModes, Offsets{}, [&](const Offsets& at) {
    // Only output modes are walked, so each output element reads one element of each input, scaled
    // after its operator, with no alpha, beta or addend.
    Acc result = in0.scale * in0(at[kNestIn0]);
    if (numInputs >= 2)
      result = applyBinary(first, result, in1.scale * in1(at[kNestIn1]));
    if (numInputs == 3)
      result = applyBinary(second, result, in2.scale * in2(at[kNestIn2]));
    store(out, at[kNestOut], result);
  });
}

// Chooses the accumulation type at run time and instantiates the kernel for it; the Kernel structs
// below wrap the function templates so they can be passed as a template template parameter.
template <template <typename> class Kernel, typename... Args>
void dispatch(AccKind acc, Args&&... args) {
  switch (acc) {
  case AccKind::Float:
    return Kernel<float>::run(args...);
  case AccKind::Double:
    return Kernel<double>::run(args...);
  case AccKind::ComplexFloat:
    return Kernel<std::complex<float>>::run(args...);
  case AccKind::ComplexDouble:
    return Kernel<std::complex<double>>::run(args...);
  }
}

template <typename Acc> struct ContractKernel {
  static void run(const KernelCall& call) { contract<Acc>(call); }
};
template <typename Acc> struct ReduceKernel {
  static void run(const KernelCall& call, mireloOperator_t op) { reduce<Acc>(call, op); }
};
template <typename Acc> struct ElementwiseKernel {
  static void run(const KernelCall& call, mireloOperator_t first, mireloOperator_t second) {
    elementwise<Acc>(call, first, second);
  }
};

} // namespace

void runContraction(const KernelCall& call) { dispatch<ContractKernel>(call.acc, call); }

void runReduction(const KernelCall& call, mireloOperator_t reduceOp) {
  dispatch<ReduceKernel>(call.acc, call, reduceOp);
}

void runElementwise(const KernelCall& call, mireloOperator_t first, mireloOperator_t second) {
  dispatch<ElementwiseKernel>(call.acc, call, first, second);
}

} // namespace mirelo::emulator
