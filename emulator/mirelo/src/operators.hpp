// The elementwise operators: which slot each one fits, and their action on
// the accumulation type.
#ifndef MIRELO_EMULATOR_OPERATORS_HPP
#define MIRELO_EMULATOR_OPERATORS_HPP

#include <cmath>
#include <complex>

#include "element_access.hpp"
#include "mirelo_types.h"

namespace mirelo::emulator {

inline bool isUnaryOperator(mireloOperator_t op) {
  switch (op) {
  case MIRELO_OP_IDENTITY:
  case MIRELO_OP_SQRT:
  case MIRELO_OP_RELU:
  case MIRELO_OP_CONJ:
  case MIRELO_OP_RCP:
  case MIRELO_OP_SIGMOID:
  case MIRELO_OP_TANH:
  case MIRELO_OP_EXP:
  case MIRELO_OP_LOG:
  case MIRELO_OP_ABS:
  case MIRELO_OP_NEG:
  case MIRELO_OP_SIN:
  case MIRELO_OP_COS:
  case MIRELO_OP_TAN:
  case MIRELO_OP_SINH:
  case MIRELO_OP_COSH:
  case MIRELO_OP_ASIN:
  case MIRELO_OP_ACOS:
  case MIRELO_OP_ATAN:
  case MIRELO_OP_ASINH:
  case MIRELO_OP_ACOSH:
  case MIRELO_OP_ATANH:
  case MIRELO_OP_CEIL:
  case MIRELO_OP_FLOOR:
    return true;
  default:
    return false;
  }
}

inline bool isBinaryOperator(mireloOperator_t op) {
  return op == MIRELO_OP_ADD || op == MIRELO_OP_MUL || op == MIRELO_OP_MAX ||
         op == MIRELO_OP_MIN;
}

// Complex values have no order and the other unary functions have no
// complex kernels: on complex data only these operators run.
inline bool appliesToComplex(mireloOperator_t op) {
  return op == MIRELO_OP_IDENTITY || op == MIRELO_OP_CONJ || op == MIRELO_OP_ADD ||
         op == MIRELO_OP_MUL;
}

// `op` is a unary operator (checked at descriptor creation).
template <typename Acc> Acc applyUnary(mireloOperator_t op, Acc x) {
  if constexpr (IsComplexAcc<Acc>::value) {
    return op == MIRELO_OP_CONJ ? std::conj(x) : x;
  } else {
    switch (op) {
    case MIRELO_OP_SQRT: return std::sqrt(x);
    case MIRELO_OP_RELU: return x > Acc(0) ? x : Acc(0);
    case MIRELO_OP_RCP: return Acc(1) / x;
    case MIRELO_OP_SIGMOID: return Acc(1) / (Acc(1) + std::exp(-x));
    case MIRELO_OP_TANH: return std::tanh(x);
    case MIRELO_OP_EXP: return std::exp(x);
    case MIRELO_OP_LOG: return std::log(x);
    case MIRELO_OP_ABS: return std::fabs(x);
    case MIRELO_OP_NEG: return -x;
    case MIRELO_OP_SIN: return std::sin(x);
    case MIRELO_OP_COS: return std::cos(x);
    case MIRELO_OP_TAN: return std::tan(x);
    case MIRELO_OP_SINH: return std::sinh(x);
    case MIRELO_OP_COSH: return std::cosh(x);
    case MIRELO_OP_ASIN: return std::asin(x);
    case MIRELO_OP_ACOS: return std::acos(x);
    case MIRELO_OP_ATAN: return std::atan(x);
    case MIRELO_OP_ASINH: return std::asinh(x);
    case MIRELO_OP_ACOSH: return std::acosh(x);
    case MIRELO_OP_ATANH: return std::atanh(x);
    case MIRELO_OP_CEIL: return std::ceil(x);
    case MIRELO_OP_FLOOR: return std::floor(x);
    default: return x; // IDENTITY, and CONJ of a real value
    }
  }
}

// `op` is a binary operator (checked at descriptor creation). MAX and MIN
// keep the first operand only when it is strictly greater (smaller): on a
// tie of +0 and -0, and against a NaN, the second operand wins.
template <typename Acc> Acc applyBinary(mireloOperator_t op, Acc x0, Acc x1) {
  if constexpr (IsComplexAcc<Acc>::value) {
    return op == MIRELO_OP_MUL ? x0 * x1 : x0 + x1;
  } else {
    switch (op) {
    case MIRELO_OP_MUL: return x0 * x1;
    case MIRELO_OP_MAX: return x0 > x1 ? x0 : x1;
    case MIRELO_OP_MIN: return x0 < x1 ? x0 : x1;
    default: return x0 + x1;
    }
  }
}

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_OPERATORS_HPP
