// The kernel framework's own element operations: a plain copy and a scaling
// by a single-precision factor.
#ifndef ZORB_TENSOR_OPERATION_GPU_ELEMENT_ELEMENT_WISE_OPERATION_HPP
#define ZORB_TENSOR_OPERATION_GPU_ELEMENT_ELEMENT_WISE_OPERATION_HPP

#include "zorb/utility/data_type.hpp"
#include "zorb/utility/type_convert.hpp"

namespace zorb {
namespace tensor_operation {
namespace element_wise {

// y = x, converted to y's type.
struct PassThrough {
  template <typename Y, typename X> void operator()(Y &y, const X &x) const {
    y = type_convert<Y>(x);
  }
};

// y = scale_ * x, computed in single precision and rounded to the element
// type. The 16-bit types differ in when the factor is rounded, and the
// library's kernels do the same, so both orders are kept as they are.
struct Scale {
  Scale() = default;
  Scale(float scale) : scale_(scale) {}

  void operator()(float &y, const float &x) const { y = scale_ * x; }

  // The factor is first rounded to half precision.
  void operator()(half_t &y, const half_t &x) const {
    const float scale = type_convert<float>(type_convert<half_t>(scale_));
    y = type_convert<half_t>(scale * type_convert<float>(x));
  }

  // The factor enters unrounded.
  void operator()(bhalf_t &y, const bhalf_t &x) const {
    y = type_convert<bhalf_t>(scale_ * type_convert<float>(x));
  }

  float scale_ = 1.0f;
};

} // namespace element_wise
} // namespace tensor_operation
} // namespace zorb

#endif // ZORB_TENSOR_OPERATION_GPU_ELEMENT_ELEMENT_WISE_OPERATION_HPP
