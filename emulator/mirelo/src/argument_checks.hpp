// Refusals shared by the calls of the library: each logs why at the error
// level and returns the status the caller sees.
#ifndef MIRELO_EMULATOR_ARGUMENT_CHECKS_HPP
#define MIRELO_EMULATOR_ARGUMENT_CHECKS_HPP

#include "mirelo_types.h"

namespace mirelo::emulator {

// `what` is missing or not a live object of its kind.
mireloStatus_t refuseNotInitialized(const char* function, const char* what);
// `what` is null or out of range.
mireloStatus_t refuseInvalidValue(const char* function, const char* what);

// ARCH_MISMATCH when the calling thread's current device is not the one
// `handle` was made on; NUV_ERROR when there is no current device.
mireloStatus_t checkHandleDeviceIsCurrent(const char* function, mireloHandle_t handle);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_ARGUMENT_CHECKS_HPP
