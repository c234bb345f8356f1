// Checks that the host reference kernels can address every element of an
// elementwise problem before any of them runs.
//
// The kernels walk the output's index space in 32-bit signed arithmetic and
// read each input at the output's indices, trusting extents, strides and
// offsets blindly. A problem they would read past an input's end, or whose
// sizes would be truncated to 32 bits, is refused here instead.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_PROBLEM_CHECK_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_PROBLEM_CHECK_HPP

#include <cstddef>
#include <vector>

namespace mirelo {

enum class ElementwiseProblemCheck {
  // Every element the kernels visit lies within its tensor and every
  // extent, stride, count and offset fits index_t.
  Addressable,
  // A tensor's lists disagree in length (modes against strides, or against
  // extents when it has no strides): the shape is not described, so no
  // kernel can take it.
  Malformed,
  // The shape is described but cannot be run safely: an input's extent
  // along a mode it shares with the output differs from the output's, an
  // input without elements would be read, or a size exceeds index_t.
  Unaddressable,
};

// Checks one problem given as the solutions receive it (the lists
// that ElementwiseSolution::makeArgs takes): `numInputs` entries of the
// input lists, the output's lists, and the packed-stride convention for
// tensors given without strides. An empty `inStridesArray` means that no
// input comes with strides.
ElementwiseProblemCheck
checkElementwiseProblem(const std::vector<std::vector<size_t>> &inLengthsArray,
                        const std::vector<std::vector<size_t>> &inStridesArray,
                        const std::vector<std::vector<int>> &inModesArray,
                        const std::vector<size_t> &outLengths,
                        const std::vector<size_t> &outStrides, const std::vector<int> &outModes,
                        size_t numInputs, bool isColMajorStrides);

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_PROBLEM_CHECK_HPP
