// Access to the host platform, kept in one place so that the rest of the
// library does not call the C library's process interfaces directly.
#ifndef MIRELO_LIBRARY_PLATFORM_HPP
#define MIRELO_LIBRARY_PLATFORM_HPP

#include <cstdlib>
#include <optional>
#include <string>

/// The value of the environment variable \p name, or no value when it is not
/// set. A variable set to the empty string gives an empty string, which is
/// not the same as unset.
inline std::optional<std::string> getEnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

#endif // MIRELO_LIBRARY_PLATFORM_HPP
