// Sets or removes one environment variable of the test process for the
// lifetime of an object, and puts it back exactly as it was found: with its
// old value (an empty one included) if it existed, removed if it did not.
#ifndef MIRELO_TEST_SCOPED_ENVIRONMENT_VARIABLE_HPP
#define MIRELO_TEST_SCOPED_ENVIRONMENT_VARIABLE_HPP

#include <string>

namespace mirelo_test {

/// The library reads its backend settings from the environment; a test that
/// depends on one declares such an object ahead of the library calls that
/// must see it, so the next test starts from the process's own environment.
/// Both strings are owned copies: nothing points into caller memory or into
/// the environment once the constructor has returned.
///
/// The environment is not locked: construct and destroy on the thread that
/// runs the test, while no other thread reads or writes it.
class ScopedEnvironmentVariable {
public:
  /// \p name must not be null. A null \p value removes the variable for the
  /// object's lifetime; an empty one sets it to the empty string.
  ScopedEnvironmentVariable(const char *name, const char *value);
  /// Restores the state found at construction, whatever was written to the
  /// variable in between.
  ~ScopedEnvironmentVariable();

  ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
  ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
  /// Writes \p value with overwrite, or removes the variable when it is null.
  /// Failures of setenv/unsetenv (an empty name, a name with '=') are not
  /// detectable by the caller and are ignored.
  void set(const char *value);

  std::string mName;
  std::string mPrevious;
  bool mHadPrevious = false;
};

} // namespace mirelo_test

#endif // MIRELO_TEST_SCOPED_ENVIRONMENT_VARIABLE_HPP
