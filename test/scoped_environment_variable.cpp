#include "scoped_environment_variable.hpp"

#include <cstdlib>

namespace mirelo_test {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char *name, const char *value)
    : mName(name) {
  // The pointer getenv returns does not survive a change of the
  // environment, so the old value is copied before anything is written.
  if (const char *previous = std::getenv(name)) {
    mPrevious = previous;
    mHadPrevious = true;
  }
  set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  set(mHadPrevious ? mPrevious.c_str() : nullptr);
}

void ScopedEnvironmentVariable::set(const char *value) {
  if (value)
    setenv(mName.c_str(), value, 1);
  else
    unsetenv(mName.c_str());
}

} // namespace mirelo_test
