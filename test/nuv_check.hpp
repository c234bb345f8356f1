// The fatal check around GPU runtime calls of the test support: a set-up
// failure leaves nothing to test, so it ends the process with status 1 and
// names the failing call's place.
#ifndef MIRELO_TEST_NUV_CHECK_HPP
#define MIRELO_TEST_NUV_CHECK_HPP

#include <cstdio>
#include <cstdlib>

#include "nuv_runtime.h"

namespace mirelo {

[[noreturn]] inline void reportNuvFailure(nuvError_t status, const char *file,
                                          int line) {
  std::fprintf(stderr, "nuv error: '%s'(%d) at %s:%d\n", nuvGetErrorString(status),
               static_cast<int>(status), file, line);
  std::exit(1);
}

} // namespace mirelo

#define MIRELO_CHECK_NUV_ERROR(expression)                                      \
  do {                                                                           \
    nuvError_t mireloCheckStatus_ = (expression);                                \
    if (mireloCheckStatus_ != nuvSuccess)                                        \
      ::mirelo::reportNuvFailure(mireloCheckStatus_, __FILE__, __LINE__);        \
  } while (false)

#endif // MIRELO_TEST_NUV_CHECK_HPP
