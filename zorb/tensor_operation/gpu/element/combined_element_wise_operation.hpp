// Element operations composed of simpler ones: a chain of unary operations,
// and binary or trinary combinations whose inputs first pass through a unary
// operation of their own.
//
// Every intermediate result is stored in the output element type before the
// next stage reads it, so 16-bit kernels round after each stage exactly as a
// kernel that keeps its intermediates in registers of that type would.
#ifndef ZORB_TENSOR_OPERATION_GPU_ELEMENT_COMBINED_ELEMENT_WISE_OPERATION_HPP
#define ZORB_TENSOR_OPERATION_GPU_ELEMENT_COMBINED_ELEMENT_WISE_OPERATION_HPP

#include <cstddef>
#include <utility>

#include "zorb/utility/tuple.hpp"

namespace zorb {
namespace tensor_operation {
namespace element_wise {

// Applies the operations in list order: the first as (y, x), every further
// one in place as (y, y).
template <typename... UnaryOpsSet> struct UnaryCombinedOp {
  static_assert(sizeof...(UnaryOpsSet) > 0, "a combined operation needs an operation");

  UnaryCombinedOp() = default;
  UnaryCombinedOp(UnaryOpsSet... unaryOps) : unary_ops_(std::move(unaryOps)...) {}

  template <typename Y, typename X> void operator()(Y &y, const X &x) const {
    applyFrom(y, x, std::index_sequence_for<UnaryOpsSet...>{});
  }

  Tuple<UnaryOpsSet...> unary_ops_;

private:
  template <typename Y, typename X, size_t First, size_t... Rest>
  void applyFrom(Y &y, const X &x, std::index_sequence<First, Rest...>) const {
    std::get<First>(unary_ops_)(y, x);
    (std::get<Rest>(unary_ops_)(y, y), ...);
  }
};

// y = binary(unary0(x0), unary1(x1)).
template <typename BinaryOp, typename UnaryOp0, typename UnaryOp1>
struct BinaryWithUnaryCombinedOp {
  BinaryWithUnaryCombinedOp() = default;
  BinaryWithUnaryCombinedOp(BinaryOp binaryOp, UnaryOp0 unaryOp0, UnaryOp1 unaryOp1)
      : binary_op_(std::move(binaryOp)), unary_op0_(std::move(unaryOp0)),
        unary_op1_(std::move(unaryOp1)) {}

  template <typename Y, typename X0, typename X1>
  void operator()(Y &y, const X0 &x0, const X1 &x1) const {
    Y unary_x0_tmp_result{};
    Y unary_x1_tmp_result{};
    unary_op0_(unary_x0_tmp_result, x0);
    unary_op1_(unary_x1_tmp_result, x1);
    binary_op_(y, unary_x0_tmp_result, unary_x1_tmp_result);
  }

private:
  BinaryOp binary_op_;
  UnaryOp0 unary_op0_;
  UnaryOp1 unary_op1_;
};

// y = binary1(binary0(unary0(x0), unary1(x1)), unary2(x2)): the first binary
// operation joins the first two inputs, the second joins that result with
// the third input. The order matters whenever the two operations differ.
template <typename BinaryOp0, typename BinaryOp1, typename UnaryOp0, typename UnaryOp1,
          typename UnaryOp2>
struct TrinaryWithUnaryCombinedOp {
  TrinaryWithUnaryCombinedOp() = default;
  TrinaryWithUnaryCombinedOp(BinaryOp0 binaryOp0, BinaryOp1 binaryOp1, UnaryOp0 unaryOp0,
                             UnaryOp1 unaryOp1, UnaryOp2 unaryOp2)
      : binary_op0_(std::move(binaryOp0)), binary_op1_(std::move(binaryOp1)),
        unary_op0_(std::move(unaryOp0)), unary_op1_(std::move(unaryOp1)),
        unary_op2_(std::move(unaryOp2)) {}

  template <typename Y, typename X0, typename X1, typename X2>
  void operator()(Y &y, const X0 &x0, const X1 &x1, const X2 &x2) const {
    Y unary_x0_tmp_result{};
    Y unary_x1_tmp_result{};
    Y unary_x2_tmp_result{};
    unary_op0_(unary_x0_tmp_result, x0);
    unary_op1_(unary_x1_tmp_result, x1);
    unary_op2_(unary_x2_tmp_result, x2);
    binary_op0_(unary_x0_tmp_result, unary_x0_tmp_result, unary_x1_tmp_result);
    binary_op1_(y, unary_x0_tmp_result, unary_x2_tmp_result);
  }

private:
  BinaryOp0 binary_op0_;
  BinaryOp1 binary_op1_;
  UnaryOp0 unary_op0_;
  UnaryOp1 unary_op1_;
  UnaryOp2 unary_op2_;
};

} // namespace element_wise
} // namespace tensor_operation
} // namespace zorb

#endif // ZORB_TENSOR_OPERATION_GPU_ELEMENT_COMBINED_ELEMENT_WISE_OPERATION_HPP
