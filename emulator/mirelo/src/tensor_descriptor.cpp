// Tensor descriptors: the library's mireloTensorDescriptor record, filled
// from the caller's arrays.
#include <memory>
#include <new>

#include "context.hpp"
#include "data_types.hpp"
#include "live_objects.hpp"
#include "log_dispatch.hpp"
#include "mirelo.h"

namespace mirelo::emulator {
namespace {

// The function name shown in the log messages of both the create call and its checks.
constexpr const char* kCreateFunction = "mireloCreateTensorDescriptor";

LiveObjects<mireloTensorDescriptor>& liveTensorDescriptors() {
  // The registry is allocated on first use and never deleted, so it stays usable even while static
  // objects are being destroyed.
  static auto* sDescriptors = new LiveObjects<mireloTensorDescriptor>();
  return *sDescriptors;
}

bool isKnownDataType(mireloDataType_t type) {
  // The cast to unsigned turns any negative value into a large one, which this comparison refuses.
  return static_cast<uint32_t>(type) <= static_cast<uint32_t>(MIRELO_C_64U);
}

// Checks the caller's arrays and builds the record; the status says why
// nothing was built.
mireloStatus_t buildDescriptor(uint32_t numModes, const int64_t* lens,
                               const int64_t* strides, mireloDataType_t dataType,
                               uint32_t alignmentRequirement,
                               mireloTensorDescriptor& record) {
  if (!isKnownDataType(dataType)) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kCreateFunction, "unknown data type %u",
                 static_cast<unsigned>(dataType));
    return MIRELO_STATUS_INVALID_VALUE;
  }
  // Zero modes with null extents is accepted: the record gets empty lengths and strides and
  // describes a single element.
  if (numModes > 0 && lens == nullptr) {
    logFormatted(MIRELO_LOG_LEVEL_ERROR, kCreateFunction,
                 "%u modes given without extents", numModes);
    return MIRELO_STATUS_INVALID_VALUE;
  }
  // The element count must fit in 64 bits, or packed strides and byte
  // counts derived from the extents would silently wrap.
  uint64_t elements = 1;
  for (uint32_t i = 0; i < numModes; ++i) {
    if (lens[i] <= 0) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, kCreateFunction,
                   "extent of mode %u is %lld; extents must be positive", i,
                   static_cast<long long>(lens[i]));
      return MIRELO_STATUS_INVALID_VALUE;
    }
    // Example: two extents of 2^32 overflow on the second mode and are refused, which keeps the
    // packed strides below from wrapping.
    if (__builtin_mul_overflow(elements, static_cast<uint64_t>(lens[i]), &elements)) {
      logMessage(MIRELO_LOG_LEVEL_ERROR, kCreateFunction,
                 "the element count does not fit in 64 bits");
      return MIRELO_STATUS_INVALID_VALUE;
    }
  }
  // Only the sign is checked; zero strides, and strides that overlap elements, are stored as
  // given.
  if (strides != nullptr) {
    for (uint32_t i = 0; i < numModes; ++i) {
      if (strides[i] < 0) {
        logFormatted(MIRELO_LOG_LEVEL_ERROR, kCreateFunction,
                     "stride of mode %u is %lld; negative strides are not supported",
                     i, static_cast<long long>(strides[i]));
        return MIRELO_STATUS_NOT_SUPPORTED;
      }
    }
  }

  // The record is written only after every check passes, so a refusal leaves it untouched.
  record.mType = dataType;
  record.mAlignmentRequirement = alignmentRequirement;
  record.mLengths.assign(lens, lens + numModes);
  if (strides != nullptr) {
    record.mStrides.assign(strides, strides + numModes);
  } else {
    // Packed column-major: the first mode is contiguous.
    record.mStrides.resize(numModes);
    // Example: lengths {3, 4, 5} give strides {1, 3, 12}. The products never exceed the element
    // count that was checked above.
    size_t stride = 1;
    for (uint32_t i = 0; i < numModes; ++i) {
      record.mStrides[i] = stride;
      stride *= record.mLengths[i];
    }
  }
  return MIRELO_STATUS_SUCCESS;
}

} // namespace

bool isLiveTensorDescriptor(mireloTensorDescriptor_t desc) {
  return desc != nullptr && liveTensorDescriptors().contains(desc);
}

} // namespace mirelo::emulator

using namespace mirelo::emulator;

extern "C" {

mireloStatus_t mireloCreateTensorDescriptor(mireloHandle_t handle,
                                            mireloTensorDescriptor_t* desc,
                                            uint32_t numModes, const int64_t* lens,
                                            const int64_t* strides,
                                            mireloDataType_t dataType,
                                            uint32_t alignmentRequirement) {
  // The handle is checked before the output pointer, and a null output pointer is also reported as
  // MIRELO_STATUS_NOT_INITIALIZED.
  if (!isLiveHandle(handle)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, kCreateFunction, "handle is not initialized");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  if (desc == nullptr) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, kCreateFunction, "descriptor pointer is null");
    return MIRELO_STATUS_NOT_INITIALIZED;
  }
  // bad_alloc can come from allocating the record, from the vector assigns in buildDescriptor, or
  // from registering; each is reported as MIRELO_STATUS_ALLOC_FAILED.
  try {
    auto record = std::make_unique<mireloTensorDescriptor>();
    const mireloStatus_t status =
        buildDescriptor(numModes, lens, strides, dataType, alignmentRequirement, *record);
    if (status != MIRELO_STATUS_SUCCESS)
      return status;
    // On every early return the unique_ptr frees the record, and *desc is written only once the
    // record is registered.
    if (!liveTensorDescriptors().add(record.get()))
      return MIRELO_STATUS_ALLOC_FAILED;
    *desc = record.release();
    return MIRELO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return MIRELO_STATUS_ALLOC_FAILED;
  }
}

// Null is accepted as a no-op. A pointer that is not registered is refused without being deleted,
// so destroying a descriptor twice returns MIRELO_STATUS_INVALID_VALUE instead of freeing it
// again.
mireloStatus_t mireloDestroyTensorDescriptor(mireloTensorDescriptor_t desc) {
  if (desc == nullptr)
    return MIRELO_STATUS_SUCCESS;
  if (!liveTensorDescriptors().remove(desc)) {
    logMessage(MIRELO_LOG_LEVEL_ERROR, "mireloDestroyTensorDescriptor",
               "not a live tensor descriptor (already destroyed?)");
    return MIRELO_STATUS_INVALID_VALUE;
  }
  // The descriptor leaves the registry before it is deleted, so isLiveTensorDescriptor never
  // reports a freed pointer as live.
  delete desc;
  return MIRELO_STATUS_SUCCESS;
}

} // extern "C"
