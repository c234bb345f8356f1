// The library's reading of on/off switches in the environment.
#ifndef MIRELO_LIBRARY_ENVIRONMENT_SWITCH_HPP
#define MIRELO_LIBRARY_ENVIRONMENT_SWITCH_HPP

#include <cctype>
#include <optional>
#include <string>

#include "platform.hpp"

namespace mirelo {

/// Whether the environment variable \p name is switched on: its value is
/// "1" or "ON" in any letter case. Nothing is trimmed, so "1 " is off, and
/// every other value, the empty one included, reads as off. The environment
/// is read anew on every call.
inline bool checkEnvironmentVariableEnabled(const char* name) {
  std::optional<std::string> value = getEnvironmentVariable(name);
  if (!value)
    return false;
  std::string upper = *value;
  // toupper is only defined for values of unsigned char (and EOF); a byte
  // above 0x7F in a plain, signed char would be a negative argument.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "ON" || upper == "1";
}

} // namespace mirelo

#endif // MIRELO_LIBRARY_ENVIRONMENT_SWITCH_HPP
