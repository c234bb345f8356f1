// Problems and loop nests.
#include "problem.hpp"

#include <algorithm>
#include <limits>

namespace mirelo::emulator {
namespace {

// Copies the descriptor's lengths and strides into the layout, so the layout stays valid after the
// descriptor is destroyed. The modes come from the operation record, not the descriptor. A null
// descriptor gives a layout with present == false and empty vectors.
TensorLayout layoutFrom(const mireloTensorDescriptor* desc, const std::vector<int32_t>& modes,
                        mireloOperator_t op) {
  TensorLayout layout;
  if (desc == nullptr)
    return layout;
  layout.present = true;
  layout.type = desc->mType;
  layout.modes = modes;
  layout.lengths.assign(desc->mLengths.begin(), desc->mLengths.end());
  layout.strides.assign(desc->mStrides.begin(), desc->mStrides.end());
  // An operator value of 0 is stored as MIRELO_OP_IDENTITY, so a present layout never holds 0 as
  // its operator.
  layout.op = op == static_cast<mireloOperator_t>(0) ? MIRELO_OP_IDENTITY : op;
  return layout;
}

bool hasLabel(const std::vector<int32_t>& labels, int32_t label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Appends the labels of `layout` that `labels` does not hold yet.
void appendNewLabels(std::vector<int32_t>& labels, const TensorLayout* layout) {
  if (layout == nullptr || !layout->present)
    return;
  // The linear search keeps each label at its first appearance, so labels never repeat and the
  // order of the calls decides the loop order.
  for (int32_t label : layout->modes)
    if (!hasLabel(labels, label))
      labels.push_back(label);
}

// The loop labels: the output's, then the others in operand order.
std::vector<int32_t> loopLabels(const NestOperands& operands) {
  std::vector<int32_t> labels;
  // The output goes first so that its labels take the leading loop positions, which buildLoopNest
  // counts as numOutputModes.
  appendNewLabels(labels, operands[kNestOut]);
  for (unsigned k = 0; k < kNestOut; ++k)
    appendNewLabels(labels, operands[k]);
  return labels;
}

} // namespace

// Example: lengths {3, 4} with strides {1, 3} and a 4-byte type give lastOffset = 2*1 + 3*3 = 11,
// so 12 elements and 48 bytes. With no modes, lastOffset stays 0 and the span is one element.
uint64_t TensorLayout::spanBytes() const {
  unsigned __int128 lastOffset = 0;
  for (size_t mode = 0; mode < lengths.size(); ++mode)
    lastOffset += static_cast<unsigned __int128>(lengths[mode] - 1) *
                  static_cast<uint64_t>(strides[mode]);
  // The sum stays below 2^127 for any descriptor whose element count fits
  // in 64 bits, but times the element size it could wrap to a small span.
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const unsigned __int128 elements = lastOffset + 1;
  // Both the element count and the byte count saturate instead of wrapping, so an oversized tensor
  // reports a huge span rather than a small one.
  if (elements > kMax)
    return kMax;
  const unsigned __int128 bytes = elements * elementSize(type);
  return bytes > kMax ? kMax : static_cast<uint64_t>(bytes);
}

// Looks only at this tensor's labels; labels that only `other` has are not checked. Example: modes
// {i, j}, lengths {4, 1}, strides {1, 4} match another tensor with modes {i} and strides {1}.
bool TensorLayout::sameAddressing(const TensorLayout& other) const {
  if (type != other.type)
    return false;
  for (size_t mode = 0; mode < modes.size(); ++mode) {
    const auto it = std::find(other.modes.begin(), other.modes.end(), modes[mode]);
    if (it == other.modes.end()) {
      // A label that `other` lacks only addresses offset 0 when its length is 1.
      if (lengths[mode] != 1)
        return false;
      continue;
    }
    // With length 1, the only index is 0, so the stride never moves the address and need not
    // match.
    if (lengths[mode] > 1 && other.strides[it - other.modes.begin()] != strides[mode])
      return false;
  }
  return true;
}

Problem problemFrom(const mireloOperationDescriptor& record) {
  Problem problem;
  problem.kind = record.mOperationType;
  problem.compute = record.mDescCompute;
  problem.opAC = record.mOpAC;
  problem.opABC = record.mOpABC;
  problem.tensors[kSlotA] = layoutFrom(record.mDescA, record.mModeA, record.mOpA);
  problem.tensors[kSlotB] = layoutFrom(record.mDescB, record.mModeB, record.mOpB);
  problem.tensors[kSlotC] = layoutFrom(record.mDescC, record.mModeC, record.mOpC);
  problem.tensors[kSlotD] = layoutFrom(record.mDescD, record.mModeD, record.mOpD);
  // The record gives E no operator, so E is always identity.
  problem.tensors[kSlotE] = layoutFrom(record.mDescE, record.mModeE, MIRELO_OP_IDENTITY);
  return problem;
}

// Gives the intermediate packed column-major strides in the order its labels are appended.
// Example: A{i,k} with lengths {2,3}, B{k,j} with lengths {3,5}, and C using i and j: k is
// dropped, so t has modes {i,j}, lengths {2,5} and strides {1,2}.
TensorLayout trinaryIntermediate(const Problem& problem) {
  const TensorLayout& a = problem.tensors[kSlotA];
  const TensorLayout& b = problem.tensors[kSlotB];
  auto usedLater = [&](int32_t label) {
    for (unsigned slot : {kSlotC, kSlotD, kSlotE})
      if (problem.tensors[slot].present && hasLabel(problem.tensors[slot].modes, label))
        return true;
    return false;
  };
  TensorLayout t;
  t.present = true;
  t.type = accStorageType(problem.accKind());
  int64_t stride = 1;
  for (const TensorLayout* operand : {&a, &b}) {
    for (size_t mode = 0; mode < operand->modes.size(); ++mode) {
      const int32_t label = operand->modes[mode];
      // Drops labels that are summed away, and labels already taken from A, so a mode shared by A
      // and B appears once.
      if (!usedLater(label) || hasLabel(t.modes, label))
        continue;
      t.modes.push_back(label);
      t.lengths.push_back(operand->lengths[mode]);
      t.strides.push_back(stride);
      // Plans refuse intermediates of 2^31 bytes or more before running,
      // so this product cannot overflow for a tensor that is ever built.
      stride = static_cast<int64_t>(static_cast<uint64_t>(stride) *
                                    static_cast<uint64_t>(operand->lengths[mode]));
    }
  }
  return t;
}

// Collects the same labels as buildLoopNest, so the count matches without allocating the strides.
size_t countLoopModes(const NestOperands& operands) { return loopLabels(operands).size(); }

LoopNest buildLoopNest(const NestOperands& operands) {
  const std::vector<int32_t> labels = loopLabels(operands);
  LoopNest nest;
  // Dereferences the output without a check; operands[kNestOut] must not be null.
  nest.numOutputModes = operands[kNestOut]->modes.size();
  nest.extents.assign(labels.size(), 1);
  nest.strides.assign(labels.size(), std::array<int64_t, kNestOperands>{});
  // Operands are visited in index order and the output is last, so a label's extent ends up as the
  // length of the last operand that has it; for output labels that is the output's length. Strides
  // default to 0, so an operand without a label does not move along that loop.
  for (unsigned k = 0; k < kNestOperands; ++k) {
    const TensorLayout* operand = operands[k];
    if (operand == nullptr || !operand->present)
      continue;
    for (size_t mode = 0; mode < operand->modes.size(); ++mode) {
      // Every label of a present operand was collected by loopLabels from these same operands, so
      // the search always finds it.
      const size_t loop =
          std::find(labels.begin(), labels.end(), operand->modes[mode]) - labels.begin();
      nest.extents[loop] = operand->lengths[mode];
      nest.strides[loop][k] = operand->strides[mode];
    }
  }
  return nest;
}

} // namespace mirelo::emulator
