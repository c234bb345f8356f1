// Delivery of the library's log messages to the installed callback.
#ifndef MIRELO_EMULATOR_LOG_DISPATCH_HPP
#define MIRELO_EMULATOR_LOG_DISPATCH_HPP

#include <cstdint>

#include "mirelo_types.h"

namespace mirelo::emulator {

// The setters change nothing and answer false when called from inside a
// delivery: the delivering thread holds the state shared, so taking it
// exclusively there would never return.
bool setLogCallback(mireloLoggerCallback_t callback);
// Also false, and nothing changed, for bits outside the mireloLogLevel_t
// values.
bool setLogMask(int32_t mask);
void forceDisableLogging();

// True while the calling thread is inside a delivery to the callback.
bool isDeliveringOnThisThread();

// True when a message of `level` would be delivered; lets callers skip
// building a message nobody reads.
bool isLogLevelEnabled(mireloLogLevel_t level);

// Delivers the message synchronously when its level is in the mask: to the
// callback when one is installed, else to standard error. Null texts are
// delivered as empty ones. Messages logged from inside the callback are
// dropped, so a callback that calls into the library cannot recurse.
void logMessage(mireloLogLevel_t level, const char* function, const char* message);

// logMessage with a printf-style message, truncated to 1023 characters.
void logFormatted(mireloLogLevel_t level, const char* function, const char* format,
                  ...) __attribute__((format(printf, 3, 4)));

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_LOG_DISPATCH_HPP
