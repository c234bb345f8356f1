// A plan's own copy of the problem it runs, and the loop nests the kernels
// walk.
//
// A problem is taken from an operation descriptor when the plan is made and
// never changes afterwards, so a plan keeps working after the descriptor
// and the tensor descriptors it was made from are gone.
#ifndef MIRELO_EMULATOR_PROBLEM_HPP
#define MIRELO_EMULATOR_PROBLEM_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "compute_types.hpp"
#include "operation.hpp"

namespace mirelo::emulator {

// One tensor of a problem. Absent operands keep present == false.
struct TensorLayout {
  bool present = false;
  mireloDataType_t type = MIRELO_R_32F;
  std::vector<int32_t> modes;
  std::vector<int64_t> lengths;
  std::vector<int64_t> strides;
  mireloOperator_t op = MIRELO_OP_IDENTITY;

  // Bytes from the first element to one past the last addressed one:
  // (largest offset + 1) * element size, gaps between strided elements
  // included. Saturates at UINT64_MAX instead of wrapping.
  uint64_t spanBytes() const;
  // Whether `other` addresses the same elements at the same offsets for
  // every label of this tensor.
  bool sameAddressing(const TensorLayout& other) const;
};

struct Problem {
  mireloOperationType_t kind = MIRELO_CONTRACTION;
  mireloComputeDescriptor_t compute = MIRELO_COMPUTE_DESC_32F;
  std::array<TensorLayout, kNumSlots> tensors;
  mireloOperator_t opAC = static_cast<mireloOperator_t>(0);
  mireloOperator_t opABC = static_cast<mireloOperator_t>(0);

  const TensorLayout& output() const { return tensors[outputSlot(kind)]; }
  AccKind accKind() const { return accKindOf(compute); }
};

Problem problemFrom(const mireloOperationDescriptor& record);

// The product A * B of a trinary contraction, summed over the modes that
// only A and B have, kept packed in the accumulation type: its modes are
// those of A and B (in that order of first appearance) that C, D or E use.
TensorLayout trinaryIntermediate(const Problem& problem);

// Operand positions in a loop nest: up to three factors or inputs, the
// addend (C of a contraction or reduction, D of a trinary contraction) and
// the output.
enum NestOperand : unsigned { kNestIn0 = 0, kNestIn1, kNestIn2, kNestAddend, kNestOut, kNestOperands };

// The most loop modes a nest may have; plans with more are refused.
constexpr size_t kMaxLoopModes = 64;

// The loops of one kernel pass: the output's modes first, in the output's
// order (the first the fastest), then every other mode of the operands in
// order of first appearance. strides[m][k] is operand k's stride along
// mode m, 0 where k lacks the mode.
struct LoopNest {
  std::vector<int64_t> extents;
  std::vector<std::array<int64_t, kNestOperands>> strides;
  size_t numOutputModes = 0;
};

using NestOperands = std::array<const TensorLayout*, kNestOperands>;

// Null entries are unused operands; operands[kNestOut] must be given.
LoopNest buildLoopNest(const NestOperands& operands);

// The number of loop modes buildLoopNest would make, without building it.
size_t countLoopModes(const NestOperands& operands);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_PROBLEM_HPP
