/*
 * Turns the three backend environment variables into a BackendSelection and picks the backends
 * that serve a problem kind. readBackendSelection reads the variables, parseBackendSelection
 * validates all three into a local copy and publishes it only when every one is valid, and
 * chooseBackends maps the selection and kind to a primary and, in A/B mode, a partner. Backends
 * are the two constexpr objects below; every pointer handed out refers to one of them.
 */
#include "backend.hpp"

#include <cstdlib>
#include <string>

#include "log_dispatch.hpp"
#include "operation.hpp"

namespace mirelo::emulator {
namespace {

// findBackend searches only these two objects.
constexpr Backend kZorb("zorb", /*takesEveryKind=*/true);
constexpr Backend kQuarn("quarn", /*takesEveryKind=*/false);

constexpr const char* kBackendVariable = "MIRELO_BACKEND";
constexpr const char* kFallbackVariable = "MIRELO_BACKEND_FALLBACK";
constexpr const char* kAbVariable = "MIRELO_BACKEND_AB";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// `lowerCase` must already be lower case; only ASCII letters of `text` are folded, so "ZoRb"
// matches "zorb".
bool equalsFolded(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (folded != lowerCase[i])
      return false;
  }
  return true;
}

// True and `fallback` set for a value the library takes.
bool parseFallback(const char* value, bool& fallback) {
  const std::string_view text = value == nullptr ? std::string_view() : trimmed(value);
  // Trimming first makes " 1 " valid; any other word such as "true" is refused.
  if (text.empty() || text == "1") {
    fallback = true;
    return true;
  }
  if (text == "0") {
    fallback = false;
    return true;
  }
  return false;
}

// True for a value the library takes; the pair stays null when A/B is off.
bool parseAbPair(const char* value, const Backend*& first, const Backend*& second) {
  const std::string_view text = value == nullptr ? std::string_view() : trimmed(value);
  if (text.empty()) {
    first = second = nullptr;
    return true;
  }
  // Splits at the first comma; findBackend trims each half, so " zorb , Quarn " is valid, while
  // "zorb" alone or "zorb,quarn,zorb" (second half "quarn,zorb") is not. One name may appear
  // twice.
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos)
    return false;
  const Backend* a = findBackend(text.substr(0, comma));
  const Backend* b = findBackend(text.substr(comma + 1));
  if (a == nullptr || b == nullptr)
    return false;
  first = a;
  second = b;
  return true;
}

const char* orUnset(const char* value) { return value != nullptr ? value : "(unset)"; }

} // namespace

bool Backend::serves(mireloOperationType_t kind) const {
  if (mTakesEveryKind)
    return true;
  return kind == MIRELO_CONTRACTION || kind == MIRELO_PERMUTATION ||
         kind == MIRELO_ELEMENTWISE_BINARY;
}

const Backend& zorbBackend() { return kZorb; }
const Backend& quarnBackend() { return kQuarn; }

const Backend* findBackend(std::string_view name) {
  name = trimmed(name);
  for (const Backend* backend : {&kZorb, &kQuarn})
    if (equalsFolded(name, backend->name()))
      return backend;
  return nullptr;
}

const char* parseBackendSelection(const char* backend, const char* fallback, const char* ab,
                                  BackendSelection& selection) {
  BackendSelection parsed;
  // A blank or unset value keeps the default zorb.
  if (backend != nullptr && !trimmed(backend).empty()) {
    parsed.selected = findBackend(backend);
    if (parsed.selected == nullptr)
      return kBackendVariable;
  }
  // The order of these checks decides which invalid variable is reported when several are.
  if (!parseFallback(fallback, parsed.fallback))
    return kFallbackVariable;
  if (!parseAbPair(ab, parsed.abFirst, parsed.abSecond))
    return kAbVariable;
  // Written only after all three passed, so a failed parse leaves the caller's selection
  // unchanged.
  selection = parsed;
  return nullptr;
}

mireloStatus_t readBackendSelection(const char* function, BackendSelection& selection) {
  const char* values[] = {std::getenv(kBackendVariable), std::getenv(kFallbackVariable),
                          std::getenv(kAbVariable)};
  const char* invalid = parseBackendSelection(values[0], values[1], values[2], selection);
  if (invalid == nullptr)
    return MIRELO_STATUS_SUCCESS;
  // `invalid` is one of the three name constants, matched by address to recover its raw value for
  // the log.
  const char* value = invalid == kBackendVariable    ? values[0]
                      : invalid == kFallbackVariable ? values[1]
                                                     : values[2];
  logFormatted(MIRELO_LOG_LEVEL_ERROR, function, "invalid backend setting %s=\"%s\"", invalid,
               orUnset(value));
  return MIRELO_STATUS_INVALID_VALUE;
}

mireloStatus_t chooseBackends(const char* function, const BackendSelection& selection,
                              mireloOperationType_t kind, ServingBackends& serving) {
  // Takes `wanted` or, when it declines and fallback allows, zorb.
  auto pick = [&](const Backend* wanted, const Backend*& chosen) {
    if (wanted->serves(kind)) {
      chosen = wanted;
      return MIRELO_STATUS_SUCCESS;
    }
    logFormatted(MIRELO_LOG_LEVEL_HEURISTICS_TRACE, function, "Backend %s declined the %s problem",
                 wanted->name(), operationName(kind));
    if (!selection.fallback) {
      logFormatted(MIRELO_LOG_LEVEL_ERROR, function,
                   "no backend serves the %s problem: fallback is off (%s=0)",
                   operationName(kind), kFallbackVariable);
      return MIRELO_STATUS_NOT_SUPPORTED;
    }
    // Zorb takes every kind, so falling back to it always succeeds.
    chosen = &kZorb;
    return MIRELO_STATUS_SUCCESS;
  };

  ServingBackends chosen;
  // In A/B mode the pair alone decides; `selected` is then ignored.
  const bool ab = selection.abFirst != nullptr;
  mireloStatus_t status = pick(ab ? selection.abFirst : selection.selected, chosen.primary);
  // The partner is picked only after the primary succeeds, and `serving` is written only when both
  // did. With pair "quarn,zorb", fallback on and a kind quarn declines, both primary and partner
  // become zorb.
  if (status == MIRELO_STATUS_SUCCESS && ab)
    status = pick(selection.abSecond, chosen.partner);
  if (status == MIRELO_STATUS_SUCCESS)
    serving = chosen;
  return status;
}

} // namespace mirelo::emulator
