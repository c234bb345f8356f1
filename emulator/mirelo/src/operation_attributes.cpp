// Attributes of operation descriptors: the caller's tag, the flop and byte
// counts it reports, the padding of the output tensor and the value that
// padding holds, and the type of the scalars, which only the library sets.
//
// Refusals come in the order callers see them: the handle and the
// descriptor (NOT_INITIALIZED), the attribute (NOT_SUPPORTED for a value
// that names none, INVALID_VALUE for writing the read-only scalar type),
// the buffer (INVALID_VALUE when null) and last its size (INVALID_VALUE
// unless it is exactly the attribute's size). A refused call neither stores
// nor writes a byte: a wrong size is never cut down to the attribute's.
#include <cstring>

#include "argument_checks.hpp"
#include "context.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"
#include "operation.hpp"

namespace mirelo::emulator {
namespace {

// Where one attribute lives in a record. The padding lists hold one 32-bit
// entry per mode of the output, so their size follows the operation.
struct AttributeStorage {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  bool readOnly = false;
};

// False when `attr` names no attribute.
bool locate(mireloOperationDescriptor& record, mireloOperationDescriptorAttribute_t attr,
            AttributeStorage& storage) {
  auto scalar = [&](auto& field, bool readOnly = false) {
    storage = {reinterpret_cast<unsigned char*>(&field), sizeof(field), readOnly};
    return true;
  };
  auto list = [&](auto& field) {
    storage = {reinterpret_cast<unsigned char*>(field.data()),
               field.size() * sizeof(field.front()), false};
    return true;
  };
  switch (attr) {
  case MIRELO_OPERATION_DESCRIPTOR_TAG:
    return scalar(record.mTag);
  case MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE:
    return scalar(record.mScalarType, true);
  case MIRELO_OPERATION_DESCRIPTOR_FLOPS:
    return scalar(record.mFlops);
  case MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES:
    return scalar(record.mMovedBytes);
  case MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT:
    return list(record.mPaddingLeft);
  case MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT:
    return list(record.mPaddingRight);
  case MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE:
    return list(record.mPaddingValue);
  }
  return false;
}

enum class Access { Read, Write };

// The checks both calls share; on success `storage` is the attribute's.
mireloStatus_t checkAccess(const char* function, mireloHandle_t handle,
                           mireloOperationDescriptor_t desc,
                           mireloOperationDescriptorAttribute_t attr, const void* buf,
                           size_t sizeInBytes, Access access, AttributeStorage& storage) {
  if (!isLiveHandle(handle))
    return refuseNotInitialized(function, "handle");
  if (!isLiveOperationDescriptor(desc))
    return refuseNotInitialized(function, "operation descriptor");
  if (!locate(*desc, attr, storage)) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "unknown operation-descriptor attribute %u",
                 static_cast<unsigned>(attr));
    return MIRELO_STATUS_NOT_SUPPORTED;
  }
  if (access == Access::Write && storage.readOnly)
    return refuseInvalidValue(function, "attribute (it is read only)");
  if (buf == nullptr)
    return refuseInvalidValue(function, "buffer");
  if (sizeInBytes != storage.size) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, function,
                 "attribute %u takes %zu bytes, not %zu", static_cast<unsigned>(attr),
                 storage.size, sizeInBytes);
    return MIRELO_STATUS_INVALID_VALUE;
  }
  return MIRELO_STATUS_SUCCESS;
}

} // namespace
} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloOperationDescriptorSetAttribute(mireloHandle_t handle,
                                                     mireloOperationDescriptor_t desc,
                                                     mireloOperationDescriptorAttribute_t attr,
                                                     const void* buf, size_t sizeInBytes) {
  AttributeStorage storage;
  const mireloStatus_t status =
      checkAccess("mireloOperationDescriptorSetAttribute", handle, desc, attr, buf,
                  sizeInBytes, Access::Write, storage);
  // An output without modes has empty padding lists and nothing to copy.
  if (status == MIRELO_STATUS_SUCCESS && storage.size > 0)
    std::memcpy(storage.bytes, buf, storage.size);
  return status;
}

mireloStatus_t mireloOperationDescriptorGetAttribute(mireloHandle_t handle,
                                                     mireloOperationDescriptor_t desc,
                                                     mireloOperationDescriptorAttribute_t attr,
                                                     void* buf, size_t sizeInBytes) {
  AttributeStorage storage;
  const mireloStatus_t status =
      checkAccess("mireloOperationDescriptorGetAttribute", handle, desc, attr, buf,
                  sizeInBytes, Access::Read, storage);
  if (status == MIRELO_STATUS_SUCCESS && storage.size > 0)
    std::memcpy(buf, storage.bytes, storage.size);
  return status;
}

} // extern "C"
