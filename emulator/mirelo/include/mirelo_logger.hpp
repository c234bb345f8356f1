// The process-wide logger of the Mirelo library, for library code that
// reports errors. Messages go where mireloLoggerSetCallback and
// mireloLoggerSetMask (mirelo.h) send them.
#ifndef MIRELO_LOGGER_HPP
#define MIRELO_LOGGER_HPP

#include <memory>

#include "mirelo_types.h"

#ifndef MIRELO_API
#define MIRELO_API __attribute__((visibility("default")))
#endif

namespace mirelo {

class MIRELO_API Logger {
public:
  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // The process-wide logger, created on first use.
  static std::unique_ptr<Logger>& instance();

  // Logs `message` at MIRELO_LOG_LEVEL_ERROR with `context` as the function
  // name; either may be null. Returns normally whether or not the message is
  // delivered.
  mireloStatus_t logError(const char* context, const char* message);
};

} // namespace mirelo

#endif // MIRELO_LOGGER_HPP
