// The reduce operations of the kernel framework.
#ifndef ZORB_UTILITY_REDUCTION_ENUMS_HPP
#define ZORB_UTILITY_REDUCTION_ENUMS_HPP

namespace zorb {

// Values are the framework's own; they do not follow mireloOperator_t, which
// orders maximum (6) before minimum (7).
enum struct ReduceTensorOp {
  ADD = 0,
  MUL = 1,
  MIN = 2,
  MAX = 3,
  AMAX = 4,
  AVG = 5,
  NORM1 = 6,
  NORM2 = 7,
};

} // namespace zorb

#endif // ZORB_UTILITY_REDUCTION_ENUMS_HPP
