// Operation descriptors: the library's record of one operation, made by the
// six create calls, plus the tensor descriptors it owns.
#ifndef MIRELO_EMULATOR_OPERATION_HPP
#define MIRELO_EMULATOR_OPERATION_HPP

#include <array>
#include <memory>

#include "data_types.hpp"

// What a mireloOperationDescriptor_t points to. The record is the public
// base, so the handle is the record's address; the object also owns copies
// of the tensor descriptors the record points to, so that callers may
// destroy their own descriptors (and mode arrays) as soon as the create
// call returns.
struct OperationObject : mireloOperationDescriptor {
  std::array<std::unique_ptr<mireloTensorDescriptor>, 5> mOwnedTensors;
};

namespace mirelo::emulator {

// The operand slots of the record, in the order of mDescA to mDescE.
enum Slot : unsigned { kSlotA = 0, kSlotB, kSlotC, kSlotD, kSlotE, kNumSlots };

// True for a descriptor made by a create call and not destroyed yet.
bool isLiveOperationDescriptor(mireloOperationDescriptor_t desc);

// The slot of the tensor an operation of `kind` writes.
Slot outputSlot(mireloOperationType_t kind);

// The name of an operation kind in log messages ("contraction", ...).
const char* operationName(mireloOperationType_t kind);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_OPERATION_HPP
