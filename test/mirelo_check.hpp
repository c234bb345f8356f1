// The fatal check around Mirelo library calls of the test support: a set-up
// call that fails leaves nothing to test, so it ends the process with status
// 1 and names the failing call's place.
#ifndef MIRELO_TEST_MIRELO_CHECK_HPP
#define MIRELO_TEST_MIRELO_CHECK_HPP

#include <cstdio>
#include <cstdlib>

#include "mirelo.h"

namespace mirelo {

[[noreturn]] inline void reportMireloFailure(mireloStatus_t status, const char *file,
                                             int line) {
  const char *text = mireloGetErrorString(status);
  std::fprintf(stderr, "Mirelo error: '%s'(%d) at %s:%d\n", text != nullptr ? text : "",
               static_cast<int>(status), file, line);
  std::exit(1);
}

} // namespace mirelo

#define MIRELO_CHECK_MIRELO_ERROR(expression)                                   \
  do {                                                                           \
    mireloStatus_t mireloCheckStatus_ = (expression);                            \
    if (mireloCheckStatus_ != MIRELO_STATUS_SUCCESS)                             \
      ::mirelo::reportMireloFailure(mireloCheckStatus_, __FILE__, __LINE__);     \
  } while (false)

#endif // MIRELO_TEST_MIRELO_CHECK_HPP
