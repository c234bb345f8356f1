// The six operation-descriptor create calls and their destroy call.
//
// Creation checks everything that depends on the operation alone, in the
// order callers see the refusals: the handle and the out-pointer
// (NOT_INITIALIZED), the compute descriptor (INVALID_VALUE for none or an
// unknown value, NOT_SUPPORTED for the integer ones), the operands
// (INVALID_VALUE for a missing one), the operators of each slot
// (INVALID_VALUE), the mode labels (INVALID_VALUE), and last the data types
// (NOT_SUPPORTED for a combination the engine does not compute). Sizes are
// not limited here: plan creation decides what it can run.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "compute_types.hpp"
#include "context.hpp"
#include "live_objects.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "operation.hpp"
#include "operators.hpp"

namespace mirelo::emulator {
namespace {

// The registry is allocated once and never freed, so it stays usable for calls made while other
// statics are being destroyed at program exit.
LiveObjects<mireloOperationDescriptor>& liveOperationDescriptors() {
  static auto* sDescriptors = new LiveObjects<mireloOperationDescriptor>();
  return *sDescriptors;
}

// What a slot of an operation kind is for.
enum class Role {
  // The kind does not take this slot, so anything passed in it is ignored and the slot counts as
  // absent.
  Unused,
  Input,         // read, with a unary operator
  OptionalInput, // absent when its descriptor is null; its operator is then ignored
  Output,        // written; no operator
};

struct SlotUse {
  // Indexed by slot in the order A to E, the same order as kSlotNames.
  Role role[kNumSlots];
};

// Maps each kind to the role of each slot. Elementwise binary and reduction skip B, so their
// caller-facing names A, C and D line up with slots 0, 2 and 3.
SlotUse slotUse(mireloOperationType_t kind) {
  using R = Role;
  switch (kind) {
  case MIRELO_CONTRACTION:
    return {{R::Input, R::Input, R::OptionalInput, R::Output, R::Unused}};
  case MIRELO_CONTRACTION_TRINARY:
    return {{R::Input, R::Input, R::Input, R::OptionalInput, R::Output}};
  case MIRELO_PERMUTATION:
    return {{R::Input, R::Output, R::Unused, R::Unused, R::Unused}};
  case MIRELO_ELEMENTWISE_BINARY:
    return {{R::Input, R::Unused, R::Input, R::Output, R::Unused}};
  case MIRELO_ELEMENTWISE_TRINARY:
    return {{R::Input, R::Input, R::Input, R::Output, R::Unused}};
  case MIRELO_REDUCTION:
    return {{R::Input, R::Unused, R::OptionalInput, R::Output, R::Unused}};
  }
  // Reached only for a kind outside the listed cases. With every slot unused, outputSlot() falls
  // back to D.
  return {{R::Unused, R::Unused, R::Unused, R::Unused, R::Unused}};
}

// One operand as the caller passed it.
struct OperandArgument {
  mireloTensorDescriptor_t desc = nullptr;
  const int32_t* modes = nullptr;
  // Output slots keep this default, and it is never read because hasOperator() is false for them.
  mireloOperator_t op = static_cast<mireloOperator_t>(0);
};

// Everything a create call passed, by slot.
struct CreateArguments {
  mireloOperationType_t kind;
  OperandArgument operands[kNumSlots];
  // Elementwise binary stores opAC, elementwise trinary stores opAB and opABC, and reduction
  // stores opReduce. Only the first numBinaryOps entries are read.
  mireloOperator_t binaryOps[2]; // the combining or reduce operators in use
  unsigned numBinaryOps = 0;
  mireloComputeDescriptor_t compute;
};

// Used only to name a slot in log messages.
constexpr const char* kSlotNames[kNumSlots] = {"A", "B", "C", "D", "E"};

// Validates one create call's arguments and, if every check passes, builds the operation object.
// It holds a reference to the arguments, so it must not outlive the CreateArguments it was given.
class OperationBuilder {
public:
  OperationBuilder(const char* function, const CreateArguments& args)
      : mFunction(function), mArgs(args), mUse(slotUse(args.kind)) {}

  // The order of the checks fixes which refusal a caller sees first. Later checks also depend on
  // earlier ones: checkModes and checkDataTypes dereference descriptors and mode arrays that
  // checkOperands has already shown to be non-null and live.
  mireloStatus_t build(std::unique_ptr<OperationObject>& result) {
    if (const auto status = checkComputeDescriptor(); status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const auto status = checkOperands(); status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const auto status = checkOperators(); status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const auto status = checkModes(); status != MIRELO_STATUS_SUCCESS)
      return status;
    if (const auto status = checkDataTypes(); status != MIRELO_STATUS_SUCCESS)
      return status;
    // `result` is written only here, so on any refusal it stays empty.
    result = makeObject();
    return MIRELO_STATUS_SUCCESS;
  }

private:
  // Logs under the public function's name and returns the status, so every check can end with
  // `return refuse(...)`.
  mireloStatus_t refuse(mireloStatus_t status, const char* format, auto... values) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, mFunction, format, values...);
    return status;
  }

  // A descriptor passed in an Unused slot still counts as absent. An optional input with a null
  // descriptor is absent too.
  bool isPresent(unsigned slot) const {
    return mUse.role[slot] != Role::Unused && mArgs.operands[slot].desc != nullptr;
  }
  // Output slots never carry a unary operator, even when present.
  bool hasOperator(unsigned slot) const {
    return isPresent(slot) &&
           (mUse.role[slot] == Role::Input || mUse.role[slot] == Role::OptionalInput);
  }
  // Returns the first slot whose role is Output. For example, permutation gives B, trinary
  // contraction gives E, and the other kinds give D.
  unsigned outputSlot() const {
    for (unsigned slot = 0; slot < kNumSlots; ++slot)
      if (mUse.role[slot] == Role::Output)
        return slot;
    return kSlotD;
  }
  // Precondition: the slot is present, since this dereferences the descriptor without a check.
  const mireloTensorDescriptor& tensor(unsigned slot) const {
    return *mArgs.operands[slot].desc;
  }
  size_t rank(unsigned slot) const { return tensor(slot).mLengths.size(); }
  // Precondition: mode < rank(slot). The modes pointer is non-null whenever rank > 0, as
  // checkOperands ensures.
  int32_t label(unsigned slot, size_t mode) const { return mArgs.operands[slot].modes[mode]; }

  mireloStatus_t checkComputeDescriptor() {
    switch (classifyComputeDescriptor(mArgs.compute)) {
    case ComputeClass::Invalid:
      return refuse(MIRELO_STATUS_INVALID_VALUE, "compute descriptor %u is not valid",
                    static_cast<unsigned>(mArgs.compute));
    case ComputeClass::Integer:
      return refuse(MIRELO_STATUS_NOT_SUPPORTED,
                    "integer compute descriptor %u is not supported",
                    static_cast<unsigned>(mArgs.compute));
    case ComputeClass::FloatingPoint:
      return MIRELO_STATUS_SUCCESS;
    }
    // Reached only if the classification returns a value outside the three cases; such a value is
    // reported as invalid without a log.
    return MIRELO_STATUS_INVALID_VALUE;
  }

  // Slots are checked from A to E, so the first bad slot is the one reported. Within a slot the
  // order is missing descriptor, then dead descriptor, then missing modes.
  mireloStatus_t checkOperands() {
    for (unsigned slot = 0; slot < kNumSlots; ++slot) {
      const Role role = mUse.role[slot];
      const OperandArgument& operand = mArgs.operands[slot];
      // An absent optional input is accepted, and its operator is never checked.
      if (role == Role::Unused || (role == Role::OptionalInput && operand.desc == nullptr))
        continue;
      if (operand.desc == nullptr)
        return refuse(MIRELO_STATUS_INVALID_VALUE, "tensor %s is missing", kSlotNames[slot]);
      if (!isLiveTensorDescriptor(operand.desc))
        return refuse(MIRELO_STATUS_INVALID_VALUE,
                      "tensor %s is not a live tensor descriptor", kSlotNames[slot]);
      // A rank-0 tensor may pass a null modes array, because no label of it is ever read.
      if (operand.modes == nullptr && !operand.desc->mLengths.empty())
        return refuse(MIRELO_STATUS_INVALID_VALUE, "the modes of tensor %s are missing",
                      kSlotNames[slot]);
    }
    return MIRELO_STATUS_SUCCESS;
  }

  // Unary operators are checked only on slots that take one. Binary operators are checked only
  // among the entries in use, so unused entries may hold anything.
  mireloStatus_t checkOperators() {
    for (unsigned slot = 0; slot < kNumSlots; ++slot)
      if (hasOperator(slot) && !isUnaryOperator(mArgs.operands[slot].op))
        return refuse(MIRELO_STATUS_INVALID_VALUE,
                      "operator %u of tensor %s is not a unary operator",
                      static_cast<unsigned>(mArgs.operands[slot].op), kSlotNames[slot]);
    for (unsigned i = 0; i < mArgs.numBinaryOps; ++i)
      if (!isBinaryOperator(mArgs.binaryOps[i]))
        return refuse(MIRELO_STATUS_INVALID_VALUE, "operator %u is not a binary operator",
                      static_cast<unsigned>(mArgs.binaryOps[i]));
    return MIRELO_STATUS_SUCCESS;
  }

  // A linear scan over the slot's labels. A rank-0 slot contains nothing.
  bool contains(unsigned slot, int32_t wanted) const {
    for (size_t mode = 0; mode < rank(slot); ++mode)
      if (label(slot, mode) == wanted)
        return true;
    return false;
  }

  // Every label of `subset` appears in `superset`.
  bool labelsWithin(unsigned subset, unsigned superset) const {
    for (size_t mode = 0; mode < rank(subset); ++mode)
      if (!contains(superset, label(subset, mode)))
        return false;
    return true;
  }

  // Runs three passes. The first rejects repeated labels and inconsistent extents, the second
  // rejects inputs with modes the output may not take, and the third rejects output modes that
  // have no source.
  mireloStatus_t checkModes() {
    // Maps each mode label to the extent it was first seen with, across all present tensors.
    std::unordered_map<int32_t, size_t> extents;
    for (unsigned slot = 0; slot < kNumSlots; ++slot) {
      if (!isPresent(slot))
        continue;
      for (size_t mode = 0; mode < rank(slot); ++mode) {
        const int32_t current = label(slot, mode);
        // A label may not occur twice in one tensor. For example, modes {1, 2, 1} are refused.
        for (size_t earlier = 0; earlier < mode; ++earlier)
          if (label(slot, earlier) == current)
            return refuse(MIRELO_STATUS_INVALID_VALUE, "tensor %s repeats mode %d",
                          kSlotNames[slot], current);
        const size_t extent = tensor(slot).mLengths[mode];
        // The first occurrence of a label fixes its extent, and later ones must match. For
        // example, if mode 5 has length 8 in A but 4 in B, the refusal names B and reports 4
        // against 8.
        const auto [entry, inserted] = extents.emplace(current, extent);
        if (!inserted && entry->second != extent)
          return refuse(MIRELO_STATUS_INVALID_VALUE,
                        "mode %d has extent %zu in tensor %s but %zu elsewhere", current,
                        extent, kSlotNames[slot], entry->second);
      }
    }

    const unsigned out = outputSlot();
    for (unsigned slot = 0; slot < kNumSlots; ++slot) {
      if (!isPresent(slot) || slot == out)
        continue;
      // An optional input must have exactly the output's modes, in any order. Because labels are
      // unique within a tensor, equal rank plus containment means the same set: C {j,i} with D
      // {i,j} passes, while C {i} with D {i,j} is refused.
      const bool addend = mUse.role[slot] == Role::OptionalInput;
      if (addend && (rank(slot) != rank(out) || !labelsWithin(slot, out)))
        return refuse(MIRELO_STATUS_INVALID_VALUE,
                      "tensor %s must have the modes of the output %s", kSlotNames[slot],
                      kSlotNames[out]);
      // For permutation and the elementwise kinds, no input may carry a mode the output lacks.
      // Contractions and reductions may.
      const bool elementwise = mArgs.kind == MIRELO_PERMUTATION ||
                               mArgs.kind == MIRELO_ELEMENTWISE_BINARY ||
                               mArgs.kind == MIRELO_ELEMENTWISE_TRINARY;
      if (elementwise && !labelsWithin(slot, out))
        return refuse(MIRELO_STATUS_INVALID_VALUE,
                      "tensor %s has a mode that the output %s lacks", kSlotNames[slot],
                      kSlotNames[out]);
    }

    // Every output mode must come from an input, or its elements would
    // have nothing to be computed from.
    for (size_t mode = 0; mode < rank(out); ++mode) {
      // Only slots with the Input role count as a source, so an optional addend cannot supply an
      // output mode.
      bool found = false;
      for (unsigned slot = 0; slot < kNumSlots && !found; ++slot)
        found = slot != out && mUse.role[slot] == Role::Input && contains(slot, label(out, mode));
      const bool broadcastAllowed = mArgs.kind == MIRELO_PERMUTATION ||
                                    mArgs.kind == MIRELO_ELEMENTWISE_BINARY ||
                                    mArgs.kind == MIRELO_ELEMENTWISE_TRINARY;
      // For example, a reduction with A {i,j} and D {i,k} is refused because k is in no input. For
      // the elementwise kinds and permutation, this loop never refuses.
      if (!found && !broadcastAllowed)
        return refuse(MIRELO_STATUS_INVALID_VALUE,
                      "output mode %d appears in no input tensor", label(out, mode));
    }
    return MIRELO_STATUS_SUCCESS;
  }

  // Slot A is an input for every kind, so it is present whenever this runs and sets the reference
  // type.
  mireloStatus_t checkDataTypes() {
    const mireloDataType_t type = tensor(kSlotA).mType;
    for (unsigned slot = 0; slot < kNumSlots; ++slot)
      if (isPresent(slot) && tensor(slot).mType != type)
        return refuse(MIRELO_STATUS_NOT_SUPPORTED,
                      "tensors of different data types (%u and %u) are not supported",
                      static_cast<unsigned>(type), static_cast<unsigned>(tensor(slot).mType));
    // Even a matching type can be refused if the engine does not compute it under the given
    // compute descriptor.
    if (!isSupportedPair(type, mArgs.compute))
      return refuse(MIRELO_STATUS_NOT_SUPPORTED,
                    "data type %u with compute descriptor %u is not supported",
                    static_cast<unsigned>(type), static_cast<unsigned>(mArgs.compute));
    // With complex compute, a valid unary operator such as RELU is refused as NOT_SUPPORTED rather
    // than INVALID_VALUE, since it is well-formed but has no complex kernel.
    if (isComplexCompute(mArgs.compute)) {
      for (unsigned slot = 0; slot < kNumSlots; ++slot)
        if (hasOperator(slot) && !appliesToComplex(mArgs.operands[slot].op))
          return refuse(MIRELO_STATUS_NOT_SUPPORTED,
                        "operator %u has no complex kernel",
                        static_cast<unsigned>(mArgs.operands[slot].op));
      for (unsigned i = 0; i < mArgs.numBinaryOps; ++i)
        if (!appliesToComplex(mArgs.binaryOps[i]))
          return refuse(MIRELO_STATUS_NOT_SUPPORTED, "operator %u has no complex kernel",
                        static_cast<unsigned>(mArgs.binaryOps[i]));
    }
    return MIRELO_STATUS_SUCCESS;
  }

  // Filled only after every check has passed. The record points at tensor descriptors copied into
  // the object, not at the caller's.
  std::unique_ptr<OperationObject> makeObject() const {
    auto object = std::make_unique<OperationObject>();
    // The object is filled through its mireloOperationDescriptor part, which is also the handle
    // returned to the caller.
    mireloOperationDescriptor& record = *object;
    record.mOperationType = mArgs.kind;
    record.mDescCompute = mArgs.compute;
    record.mScalarType = scalarTypeOf(mArgs.compute);
    const size_t outputRank = rank(outputSlot());
    // Padding gets one zero entry per output mode on each side, and the padding value starts as
    // float-sized zero bytes.
    record.mPaddingLeft.assign(outputRank, 0);
    record.mPaddingRight.assign(outputRank, 0);
    record.mPaddingValue.assign(sizeof(float), 0);

    mireloTensorDescriptor_t* descs[kNumSlots] = {&record.mDescA, &record.mDescB, &record.mDescC,
                                                  &record.mDescD, &record.mDescE};
    std::vector<int32_t>* modes[kNumSlots] = {&record.mModeA, &record.mModeB, &record.mModeC,
                                              &record.mModeD, &record.mModeE};
    // E has no operator field. The null entry is never dereferenced because slot E is never an
    // input for any kind, so hasOperator(kSlotE) is always false.
    mireloOperator_t* ops[kNumSlots] = {&record.mOpA, &record.mOpB, &record.mOpC, &record.mOpD,
                                        nullptr};
    for (unsigned slot = 0; slot < kNumSlots; ++slot) {
      if (!isPresent(slot))
        continue;
      // Absent slots keep their default descriptor, modes and operator fields.
      object->mOwnedTensors[slot] = std::make_unique<mireloTensorDescriptor>(tensor(slot));
      *descs[slot] = object->mOwnedTensors[slot].get();
      // Copies exactly rank(slot) labels, so a rank-0 slot copies nothing from a possibly null
      // array.
      modes[slot]->assign(mArgs.operands[slot].modes, mArgs.operands[slot].modes + rank(slot));
      if (hasOperator(slot))
        *ops[slot] = mArgs.operands[slot].op;
    }
    // The first binary operator always goes to mOpAC, whatever the kind calls it: opAC, opAB or
    // opReduce.
    if (mArgs.numBinaryOps > 0)
      record.mOpAC = mArgs.binaryOps[0];
    if (mArgs.numBinaryOps > 1)
      record.mOpABC = mArgs.binaryOps[1];
    return object;
  }

  const char* mFunction;
  const CreateArguments& mArgs;
  SlotUse mUse;
};

// The handle and out-pointer are checked before any argument, and both refusals are
// NOT_INITIALIZED. An allocation failure anywhere in validation or building becomes ALLOC_FAILED,
// and *desc is written only on success.
mireloStatus_t createOperation(const char* function, mireloHandle_t handle,
                               mireloOperationDescriptor_t* desc, const CreateArguments& args) {
  if (!isLiveHandle(handle)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, function, "handle is not initialized");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  if (desc == nullptr) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, function, "descriptor pointer is null");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  try {
    std::unique_ptr<OperationObject> object;
    const mireloStatus_t status = OperationBuilder(function, args).build(object);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    // The object is registered while the unique_ptr still owns it, so if registration fails it is
    // freed on return.
    if (!liveOperationDescriptors().add(object.get()))
      return MIRELO_STATUS_ALLOC_FAILED;
    *desc = object.release();
    return MIRELO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
}

} // namespace

// Goes through the registry, so a destroyed or never-created pointer reports false.
bool isLiveOperationDescriptor(mireloOperationDescriptor_t desc) {
  return desc != nullptr && liveOperationDescriptors().contains(desc);
}

// Agrees with the Output role that slotUse gives every kind, so the two must change together.
Slot outputSlot(mireloOperationType_t kind) {
  switch (kind) {
  case MIRELO_PERMUTATION:
    return kSlotB;
  case MIRELO_CONTRACTION_TRINARY:
    return kSlotE;
  default:
    return kSlotD;
  }
}

// Used in log messages and in the names under which plans cache kernels.
const char* operationName(mireloOperationType_t kind) {
  switch (kind) {
  case MIRELO_CONTRACTION:
    return "contraction";
  case MIRELO_CONTRACTION_TRINARY:
    return "trinary contraction";
  case MIRELO_PERMUTATION:
    return "permutation";
  case MIRELO_ELEMENTWISE_BINARY:
    return "elementwise binary";
  case MIRELO_ELEMENTWISE_TRINARY:
    return "elementwise trinary";
  case MIRELO_REDUCTION:
    return "reduction";
  }
  return "unknown";
}

} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloCreateContraction(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t descA,
    const int32_t modeA[], mireloOperator_t opA, mireloTensorDescriptor_t descB,
    const int32_t modeB[], mireloOperator_t opB, mireloTensorDescriptor_t descC,
    const int32_t modeC[], mireloOperator_t opC, mireloTensorDescriptor_t descD,
    const int32_t modeD[], mireloComputeDescriptor_t descCompute) {
  // Value-initialization leaves the slots this call does not fill with null descriptors and modes.
  CreateArguments args{};
  args.kind = MIRELO_CONTRACTION;
  args.operands[kSlotA] = {descA, modeA, opA};
  args.operands[kSlotB] = {descB, modeB, opB};
  args.operands[kSlotC] = {descC, modeC, opC};
  // D is the output, so it takes no operator.
  args.operands[kSlotD] = {descD, modeD, {}};
  args.compute = descCompute;
  return createOperation("mireloCreateContraction", handle, desc, args);
}

mireloStatus_t mireloCreateContractionTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t descA,
    const int32_t modeA[], mireloOperator_t opA, mireloTensorDescriptor_t descB,
    const int32_t modeB[], mireloOperator_t opB, mireloTensorDescriptor_t descC,
    const int32_t modeC[], mireloOperator_t opC, mireloTensorDescriptor_t descD,
    const int32_t modeD[], mireloOperator_t opD, mireloTensorDescriptor_t descE,
    const int32_t modeE[], mireloComputeDescriptor_t descCompute) {
  CreateArguments args{};
  args.kind = MIRELO_CONTRACTION_TRINARY;
  args.operands[kSlotA] = {descA, modeA, opA};
  args.operands[kSlotB] = {descB, modeB, opB};
  args.operands[kSlotC] = {descC, modeC, opC};
  args.operands[kSlotD] = {descD, modeD, opD};
  // E is the output of a trinary contraction, and its operator stays default.
  args.operands[kSlotE] = {descE, modeE, {}};
  args.compute = descCompute;
  return createOperation("mireloCreateContractionTrinary", handle, desc, args);
}

mireloStatus_t mireloCreatePermutation(mireloHandle_t handle, mireloOperationDescriptor_t* desc,
                                       mireloTensorDescriptor_t descA, const int32_t modeA[],
                                       mireloOperator_t opA, mireloTensorDescriptor_t descB,
                                       const int32_t modeB[],
                                       mireloComputeDescriptor_t descCompute) {
  CreateArguments args{};
  args.kind = MIRELO_PERMUTATION;
  args.operands[kSlotA] = {descA, modeA, opA};
  // B is the output of a permutation.
  args.operands[kSlotB] = {descB, modeB, {}};
  args.compute = descCompute;
  return createOperation("mireloCreatePermutation", handle, desc, args);
}

mireloStatus_t mireloCreateElementwiseBinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t descA,
    const int32_t modeA[], mireloOperator_t opA, mireloTensorDescriptor_t descC,
    const int32_t modeC[], mireloOperator_t opC, mireloTensorDescriptor_t descD,
    const int32_t modeD[], mireloOperator_t opAC, mireloComputeDescriptor_t descCompute) {
  CreateArguments args{};
  args.kind = MIRELO_ELEMENTWISE_BINARY;
  // Fills A, C and D and leaves B empty, matching the elementwise-binary row of slotUse.
  args.operands[kSlotA] = {descA, modeA, opA};
  args.operands[kSlotC] = {descC, modeC, opC};
  args.operands[kSlotD] = {descD, modeD, {}};
  args.binaryOps[0] = opAC;
  args.numBinaryOps = 1;
  args.compute = descCompute;
  return createOperation("mireloCreateElementwiseBinary", handle, desc, args);
}

mireloStatus_t mireloCreateElementwiseTrinary(
    mireloHandle_t handle, mireloOperationDescriptor_t* desc, mireloTensorDescriptor_t descA,
    const int32_t modeA[], mireloOperator_t opA, mireloTensorDescriptor_t descB,
    const int32_t modeB[], mireloOperator_t opB, mireloTensorDescriptor_t descC,
    const int32_t modeC[], mireloOperator_t opC, mireloTensorDescriptor_t descD,
    const int32_t modeD[], mireloOperator_t opAB, mireloOperator_t opABC,
    mireloComputeDescriptor_t descCompute) {
  CreateArguments args{};
  args.kind = MIRELO_ELEMENTWISE_TRINARY;
  args.operands[kSlotA] = {descA, modeA, opA};
  args.operands[kSlotB] = {descB, modeB, opB};
  args.operands[kSlotC] = {descC, modeC, opC};
  args.operands[kSlotD] = {descD, modeD, {}};
  args.binaryOps[0] = opAB;
  args.binaryOps[1] = opABC;
  args.numBinaryOps = 2;
  args.compute = descCompute;
  return createOperation("mireloCreateElementwiseTrinary", handle, desc, args);
}

mireloStatus_t mireloCreateReduction(mireloHandle_t handle, mireloOperationDescriptor_t* desc,
                                     mireloTensorDescriptor_t descA, const int32_t modeA[],
                                     mireloOperator_t opA, mireloTensorDescriptor_t descC,
                                     const int32_t modeC[], mireloOperator_t opC,
                                     mireloTensorDescriptor_t descD, const int32_t modeD[],
                                     mireloOperator_t opReduce,
                                     mireloComputeDescriptor_t descCompute) {
  CreateArguments args{};
  args.kind = MIRELO_REDUCTION;
  // Like elementwise binary, a reduction uses A, C and D and leaves B empty.
  args.operands[kSlotA] = {descA, modeA, opA};
  args.operands[kSlotC] = {descC, modeC, opC};
  args.operands[kSlotD] = {descD, modeD, {}};
  // The reduce operator goes through the same binary-operator checks as the combining operators.
  args.binaryOps[0] = opReduce;
  args.numBinaryOps = 1;
  args.compute = descCompute;
  return createOperation("mireloCreateReduction", handle, desc, args);
}

// A null descriptor is a successful no-op. A pointer that is not registered, for example one
// already destroyed, is refused with INVALID_VALUE and is not deleted.
mireloStatus_t mireloDestroyOperationDescriptor(mireloOperationDescriptor_t desc) {
  if (desc == nullptr)
    return MIRELO_STATUS_SUCCESS;
  if (!liveOperationDescriptors().remove(desc)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, "mireloDestroyOperationDescriptor",
               "not a live operation descriptor (already destroyed?)");
    return MIRELO_STATUS_INVALID_VALUE;
  }
  // Deletes through OperationObject, the type the descriptor was created as.
  delete static_cast<OperationObject*>(desc);
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
