// The owner of the library objects one test makes through one handle, and
// the packed strides the tests describe their tensors with.
#ifndef MIRELO_TEST_API_OBJECTS_HPP
#define MIRELO_TEST_API_OBJECTS_HPP

#include <cstdint>
#include <vector>

#include "mirelo.h"
#include "mirelo_check.hpp"

namespace mirelo_test {

/// Owns a handle and every tensor descriptor, operation descriptor and plan
/// made through it, and releases them kind by kind when it goes out of
/// scope: plans, operation descriptors, tensor descriptors, then the handle.
/// The set-up calls that must not fail (the handle, a tensor descriptor, a
/// plan preference) end the process with status 1 when they do. Plan
/// preferences live only inside the call that needs one.
///
/// Tests read `handle` for the calls the owner does not wrap, and hand every
/// operation descriptor they create to keep(). An owner is used by one
/// thread.
struct ApiObjects {
  mireloHandle_t handle = nullptr;
  std::vector<mireloTensorDescriptor_t> tensors;
  std::vector<mireloOperationDescriptor_t> operations;
  std::vector<mireloPlan_t> plans;

  /// Creates the handle on the calling thread's current device.
  ApiObjects() { MIRELO_CHECK_MIRELO_ERROR(mireloCreate(&handle)); }

  ~ApiObjects() {
    for (mireloPlan_t plan : plans)
      mireloDestroyPlan(plan);
    for (mireloOperationDescriptor_t op : operations)
      mireloDestroyOperationDescriptor(op);
    for (mireloTensorDescriptor_t desc : tensors)
      mireloDestroyTensorDescriptor(desc);
    mireloDestroy(handle);
  }

  ApiObjects(const ApiObjects &) = delete;
  ApiObjects &operator=(const ApiObjects &) = delete;

  /// A tensor descriptor of extents \p lens; an empty \p strides passes no
  /// strides (packed), a non-empty one must hold one stride per extent.
  mireloTensorDescriptor_t tensor(const std::vector<int64_t> &lens,
                                  const std::vector<int64_t> &strides,
                                  mireloDataType_t type) {
    mireloTensorDescriptor_t desc = nullptr;
    MIRELO_CHECK_MIRELO_ERROR(mireloCreateTensorDescriptor(
        handle, &desc, static_cast<uint32_t>(lens.size()), lens.data(),
        strides.empty() ? nullptr : strides.data(), type, 0));
    tensors.push_back(desc);
    return desc;
  }

  /// Takes \p op over for release; a null \p op is neither kept nor an error.
  mireloOperationDescriptor_t keep(mireloOperationDescriptor_t op) {
    if (op != nullptr)
      operations.push_back(op);
    return op;
  }

  /// A plan of \p op with a default plan preference; \p plan is null unless
  /// the library made one, which is then kept. Returns the library's status.
  mireloStatus_t plan(mireloOperationDescriptor_t op, mireloPlan_t &plan,
                      uint64_t workspaceLimit) {
    mireloPlanPreference_t pref = nullptr;
    MIRELO_CHECK_MIRELO_ERROR(mireloCreatePlanPreference(
        handle, &pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE));
    plan = nullptr;
    const mireloStatus_t status =
        mireloCreatePlan(handle, &plan, op, pref, workspaceLimit);
    mireloDestroyPlanPreference(pref);
    if (plan != nullptr)
      plans.push_back(plan);
    return status;
  }

  /// The workspace estimate of \p op with a default plan preference;
  /// \p workspaceSize is 0 unless the library wrote it. Returns the library's
  /// status.
  mireloStatus_t estimate(mireloOperationDescriptor_t op, uint64_t &workspaceSize,
                          mireloWorksizePreference_t workspacePref) {
    mireloPlanPreference_t pref = nullptr;
    MIRELO_CHECK_MIRELO_ERROR(mireloCreatePlanPreference(
        handle, &pref, MIRELO_ALGO_DEFAULT, MIRELO_JIT_MODE_NONE));
    workspaceSize = 0;
    const mireloStatus_t status =
        mireloEstimateWorkspaceSize(handle, op, pref, workspacePref, &workspaceSize);
    mireloDestroyPlanPreference(pref);
    return status;
  }
};

/// Column-major packed strides of extents \p lens: the first mode has stride
/// 1, each next one the product of the extents before it ({8, 5} gives
/// {1, 8}).
inline std::vector<int64_t> packedStrides(const std::vector<int64_t> &lens) {
  std::vector<int64_t> strides;
  strides.reserve(lens.size());
  int64_t stride = 1;
  for (int64_t extent : lens) {
    strides.push_back(stride);
    stride *= extent;
  }
  return strides;
}

} // namespace mirelo_test

#endif // MIRELO_TEST_API_OBJECTS_HPP
