// The kernel backends of the library and how a call picks the ones that
// serve a problem.
//
// Two backends compute through the same operations engine: "zorb" takes
// every kind of operation, "quarn" declines some, so that the fallback from
// a declining backend to zorb is a real path. Which backends serve is read
// from the environment at every estimate and plan, never latched, so a
// program may change it between two calls on one handle:
//
//   MIRELO_BACKEND           the backend to ask first; blanks around the
//                            name and letter case do not matter; unset or
//                            empty: zorb.
//   MIRELO_BACKEND_FALLBACK  "0": a declined problem is not supported;
//                            "1", empty or unset: zorb serves it instead.
//   MIRELO_BACKEND_AB        two backend names separated by a comma: both
//                            run every execution and their results are
//                            compared; unset or empty: off. The pair then
//                            decides who serves; MIRELO_BACKEND must still
//                            be valid.
//
// Any other value is invalid; it makes estimates and plans answer
// MIRELO_STATUS_INVALID_VALUE, and nothing else.
#ifndef MIRELO_EMULATOR_BACKEND_HPP
#define MIRELO_EMULATOR_BACKEND_HPP

#include <string_view>

#include "mirelo_types.h"
#include "operation_descriptor.hpp"

namespace mirelo::emulator {

class Backend {
public:
  constexpr Backend(const char* name, bool takesEveryKind)
      : mName(name), mTakesEveryKind(takesEveryKind) {}

  const char* name() const { return mName; }
  // Whether this backend has kernels for operations of `kind`.
  bool serves(mireloOperationType_t kind) const;

private:
  const char* mName;
  bool mTakesEveryKind;
};

const Backend& zorbBackend();
const Backend& quarnBackend();

// The backend named `name` after trimming blanks and folding case; null
// when no backend has that name.
const Backend* findBackend(std::string_view name);

// The backend settings in force for one call.
struct BackendSelection {
  const Backend* selected = &zorbBackend();
  bool fallback = true;
  // Both set in A/B mode, both null otherwise.
  const Backend* abFirst = nullptr;
  const Backend* abSecond = nullptr;
};

// Parses the three settings (null: unset). Returns null and fills
// `selection`, or returns the name of the first variable whose value is
// invalid and leaves `selection` alone.
const char* parseBackendSelection(const char* backend, const char* fallback, const char* ab,
                                  BackendSelection& selection);

// parseBackendSelection of the process environment; an invalid value is
// logged and answered with MIRELO_STATUS_INVALID_VALUE.
mireloStatus_t readBackendSelection(const char* function, BackendSelection& selection);

// The backends that run one plan: `primary` computes the result; in A/B
// mode `partner` runs beside it for the comparison.
struct ServingBackends {
  const Backend* primary = nullptr;
  const Backend* partner = nullptr;
};

// Decides who serves a problem of `kind`. A backend that declines it is
// logged ("Backend quarn declined the reduction problem") and replaced by
// zorb when fallback is on; with fallback off the answer is
// MIRELO_STATUS_NOT_SUPPORTED.
mireloStatus_t chooseBackends(const char* function, const BackendSelection& selection,
                              mireloOperationType_t kind, ServingBackends& serving);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_BACKEND_HPP
