// The library's run-time element operators: a unary and a binary operator
// chosen by a mireloOperator_t value, and a scaling by a double.
//
// They live in the kernel framework's element-wise namespace so that the
// framework's combined operations can hold them beside Scale and
// PassThrough. Half and bfloat16 values are computed in single precision
// and narrowed back after every operator, as the library's kernels do.
#ifndef MIRELO_LIBRARY_MIRELO_ELEMENT_WISE_OPERATION_HPP
#define MIRELO_LIBRARY_MIRELO_ELEMENT_WISE_OPERATION_HPP

#include <cmath>
#include <limits>
#include <type_traits>

#include "mirelo_types.h"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/type_convert.hpp"

namespace zorb {
namespace tensor_operation {
namespace element_wise {

namespace {

// The unary element functions, for float and double. The std overloads for
// float are the single-precision C functions (sqrtf, expf, ...): a float is
// never widened to double on the way.
template <typename T> void mirelo_identity(T &y, const T &x) { y = x; }
template <typename T> void mirelo_sqrt(T &y, const T &x) { y = std::sqrt(x); }
// A NaN and -0 compare false, so both give +0.
template <typename T> void mirelo_relu(T &y, const T &x) {
  y = x > T(0) ? x : T(0);
}
// The conjugate of a real value is the value.
template <typename T> void mirelo_conj(T &y, const T &x) { y = x; }
template <typename T> void mirelo_rcp(T &y, const T &x) { y = T(1) / x; }
template <typename T> void mirelo_sigmoid(T &y, const T &x) {
  y = T(1) / (T(1) + std::exp(-x));
}
template <typename T> void mirelo_tanh(T &y, const T &x) { y = std::tanh(x); }
template <typename T> void mirelo_exp(T &y, const T &x) { y = std::exp(x); }
template <typename T> void mirelo_log(T &y, const T &x) { y = std::log(x); }
// fabs clears and negation flips the sign bit, NaN and zeros included.
template <typename T> void mirelo_abs(T &y, const T &x) { y = std::fabs(x); }
template <typename T> void mirelo_neg(T &y, const T &x) { y = -x; }
template <typename T> void mirelo_sin(T &y, const T &x) { y = std::sin(x); }
template <typename T> void mirelo_cos(T &y, const T &x) { y = std::cos(x); }
template <typename T> void mirelo_tan(T &y, const T &x) { y = std::tan(x); }
template <typename T> void mirelo_sinh(T &y, const T &x) { y = std::sinh(x); }
template <typename T> void mirelo_cosh(T &y, const T &x) { y = std::cosh(x); }
template <typename T> void mirelo_asin(T &y, const T &x) { y = std::asin(x); }
template <typename T> void mirelo_acos(T &y, const T &x) { y = std::acos(x); }
template <typename T> void mirelo_atan(T &y, const T &x) { y = std::atan(x); }
template <typename T> void mirelo_asinh(T &y, const T &x) { y = std::asinh(x); }
template <typename T> void mirelo_acosh(T &y, const T &x) { y = std::acosh(x); }
template <typename T> void mirelo_atanh(T &y, const T &x) { y = std::atanh(x); }
template <typename T> void mirelo_ceil(T &y, const T &x) { y = std::ceil(x); }
template <typename T> void mirelo_floor(T &y, const T &x) { y = std::floor(x); }

} // namespace

// Applies the unary operator op_type names. A value that names no unary
// operator (the binary operators, unassigned values, MIRELO_OP_UNKNOWN)
// acts as the identity: the kernels apply a unary operator to every operand,
// and the identity is what a caller who passed none expects.
struct MireloUnaryOp {
  MireloUnaryOp() = default;
  MireloUnaryOp(mireloOperator_t op) : op_type(op) {}
  MireloUnaryOp(const MireloUnaryOp &) = default;
  MireloUnaryOp &operator=(const MireloUnaryOp &) = default;
  ~MireloUnaryOp() = default;

  void operator()(double &y, double x) const { switch_op<double>(y, x); }
  void operator()(float &y, float x) const { switch_op<float>(y, x); }

  void operator()(half_t &y, half_t x) const {
    float result;
    switch_op<float>(result, type_convert<float>(x));
    y = type_convert<half_t>(result);
  }

  void operator()(bhalf_t &y, bhalf_t x) const {
    float result;
    switch_op<float>(result, type_convert<float>(x));
    y = type_convert<bhalf_t>(result);
  }

  // y and x may be the same object: every function reads x before it
  // writes y.
  template <typename T> void switch_op(T &y, const T &x) const {
    switch (op_type) {
    case MIRELO_OP_SQRT: mirelo_sqrt(y, x); break;
    case MIRELO_OP_RELU: mirelo_relu(y, x); break;
    case MIRELO_OP_CONJ: mirelo_conj(y, x); break;
    case MIRELO_OP_RCP: mirelo_rcp(y, x); break;
    case MIRELO_OP_SIGMOID: mirelo_sigmoid(y, x); break;
    case MIRELO_OP_TANH: mirelo_tanh(y, x); break;
    case MIRELO_OP_EXP: mirelo_exp(y, x); break;
    case MIRELO_OP_LOG: mirelo_log(y, x); break;
    case MIRELO_OP_ABS: mirelo_abs(y, x); break;
    case MIRELO_OP_NEG: mirelo_neg(y, x); break;
    case MIRELO_OP_SIN: mirelo_sin(y, x); break;
    case MIRELO_OP_COS: mirelo_cos(y, x); break;
    case MIRELO_OP_TAN: mirelo_tan(y, x); break;
    case MIRELO_OP_SINH: mirelo_sinh(y, x); break;
    case MIRELO_OP_COSH: mirelo_cosh(y, x); break;
    case MIRELO_OP_ASIN: mirelo_asin(y, x); break;
    case MIRELO_OP_ACOS: mirelo_acos(y, x); break;
    case MIRELO_OP_ATAN: mirelo_atan(y, x); break;
    case MIRELO_OP_ASINH: mirelo_asinh(y, x); break;
    case MIRELO_OP_ACOSH: mirelo_acosh(y, x); break;
    case MIRELO_OP_ATANH: mirelo_atanh(y, x); break;
    case MIRELO_OP_CEIL: mirelo_ceil(y, x); break;
    case MIRELO_OP_FLOOR: mirelo_floor(y, x); break;
    case MIRELO_OP_IDENTITY:
    default: mirelo_identity(y, x); break;
    }
  }

  mireloOperator_t op_type = MIRELO_OP_IDENTITY;
};

// MireloUnaryOp(MIRELO_OP_IDENTITY) with the operator fixed when the kernel
// is compiled and the same arithmetic: 16-bit values pass through single
// precision and are narrowed back. A kernel whose operator turns out to be
// the identity runs this one instead and leaves the per-element dispatch
// out of its loop.
struct MireloIdentityOp {
  template <typename T> void operator()(T &y, T x) const {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float> ||
                      std::is_same_v<T, half_t> || std::is_same_v<T, bhalf_t>,
                  "the unary operators take double, float, half and bfloat16");
    if constexpr (std::is_same_v<T, half_t> || std::is_same_v<T, bhalf_t>) {
      float result;
      mirelo_identity(result, type_convert<float>(x));
      y = type_convert<T>(result);
    } else {
      mirelo_identity(y, x);
    }
  }
};

// Combines two operands with MIRELO_OP_ADD, MUL, MAX or MIN. MAX and MIN
// answer x1 unless x0 compares strictly greater (smaller), so a NaN in
// either operand gives x1.
//
// Any other op_type has no binary meaning. The kernels still read y as the
// combined value, so it is set to a quiet NaN rather than left holding
// whatever was there: a result that cannot pass for a real one.
struct MireloBinaryOp {
  MireloBinaryOp(mireloOperator_t op) : op_type(op) {}
  MireloBinaryOp(const MireloBinaryOp &) = default;
  MireloBinaryOp &operator=(const MireloBinaryOp &) = default;
  ~MireloBinaryOp() = default;

  template <typename T>
  void operator()(T &y, const T &x0, const T &x1) const {
    if constexpr (std::is_same_v<T, half_t> || std::is_same_v<T, bhalf_t>) {
      float result;
      combine<float>(result, type_convert<float>(x0), type_convert<float>(x1));
      y = type_convert<T>(result);
    } else {
      static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                    "MireloBinaryOp takes double, float, half_t or bhalf_t");
      combine<T>(y, x0, x1);
    }
  }

  mireloOperator_t op_type;

private:
  // Takes the operands by value so that y may alias either of them.
  template <typename T> void combine(T &y, T x0, T x1) const {
    switch (op_type) {
    case MIRELO_OP_ADD: y = x0 + x1; break;
    case MIRELO_OP_MUL: y = x0 * x1; break;
    case MIRELO_OP_MAX: y = x0 > x1 ? x0 : x1; break;
    case MIRELO_OP_MIN: y = x0 < x1 ? x0 : x1; break;
    default: y = std::numeric_limits<T>::quiet_NaN(); break;
    }
  }
};

// y = scale_ * x in double precision.
struct ScaleF64 {
  ScaleF64(double scale) : scale_(scale) {}

  void operator()(double &y, double x) const { y = scale_ * x; }

  double scale_;
};

} // namespace element_wise
} // namespace tensor_operation
} // namespace zorb

#endif // MIRELO_LIBRARY_MIRELO_ELEMENT_WISE_OPERATION_HPP
