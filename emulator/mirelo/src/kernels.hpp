// The engine's kernels: one strided loop nest per kind of pass, run on the
// host over "device" memory.
//
// Every kernel visits each output element exactly once and writes it; it
// reads an operand element only where the loop nest addresses it, so
// padding between strided elements is never touched. Offsets are 64-bit
// element counts.
#ifndef MIRELO_EMULATOR_KERNELS_HPP
#define MIRELO_EMULATOR_KERNELS_HPP

#include <complex>

#include "problem.hpp"

namespace mirelo::emulator {

// One operand of a kernel pass.
struct KernelOperand {
  const void* data = nullptr;
  mireloDataType_t type = MIRELO_R_32F;
  mireloOperator_t op = MIRELO_OP_IDENTITY;
  // The factor an elementwise input is scaled by after its operator.
  std::complex<double> scale = 1.0;
};

// The operands of a pass at the positions of its loop nest.
struct KernelCall {
  const LoopNest* nest = nullptr;
  AccKind acc = AccKind::Float;
  KernelOperand inputs[3];
  unsigned numInputs = 0;
  KernelOperand addend; // read only when hasAddend and beta is not zero
  bool hasAddend = false;
  void* output = nullptr;
  mireloDataType_t outputType = MIRELO_R_32F;
  std::complex<double> alpha = 1.0;
  std::complex<double> beta = 0.0;
};

// out = alpha * sum over the non-output modes of the product of
// op_k(input_k), + beta * op(addend). With alpha zero the inputs are not
// read; with beta zero the addend is not read.
void runContraction(const KernelCall& call);

// out = alpha * reduce over the non-output modes of op(input_0), + beta *
// op(addend); the reduction starts from reduceOp's identity. With alpha
// zero the input is not read and the reduced term is exactly 0 for every
// operator, so out = beta * op(addend), or 0 without an addend.
void runReduction(const KernelCall& call, mireloOperator_t reduceOp);

// With v_k = scale_k * op_k(input_k): a permutation writes v_0, an
// elementwise binary operation first(v_0, v_1), a trinary one
// second(first(v_0, v_1), v_2).
void runElementwise(const KernelCall& call, mireloOperator_t first, mireloOperator_t second);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_KERNELS_HPP
