// A reduction problem in the form the reference-reduce kernels take it.
//
// The translation does not depend on the element types or the reduce
// operator, so it is compiled once here rather than in each of the 336
// solutions.
#ifndef MIRELO_REDUCTION_REDUCTION_KERNEL_SHAPE_HPP
#define MIRELO_REDUCTION_REDUCTION_KERNEL_SHAPE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduction_solution.hpp"

namespace mirelo {

struct ReductionKernelShape {
  std::vector<size_t> inLengths;  // A's extents, in A's mode order.
  std::vector<size_t> inStrides;  // A's strides, packed when none are given.
  std::vector<size_t> outLengths; // The output's extents; {1} for a scalar.
  std::vector<size_t> outStrides; // The output's strides; {1} for a scalar.
  std::vector<size_t> reduceDims; // Ascending positions in A of the modes
                                  // that the output lacks.
};

// Fills shape for a kernel of the given rank and number of reduced modes.
// Missing strides are packed, column-major or row-major as the library's
// options say. An output without extents is one element, extent 1 and
// stride 1.
//
// Answers false, leaving shape unspecified, when the problem does not fit
// the kernel: A's extents, strides (unless empty) or labels not one per
// mode; the output's extents not one per kept mode; its strides (unless
// empty) not one per extent; a number of A's labels missing from the output
// other than numReduceDim; or an extent or stride beyond the 32-bit index
// type. Copying such a problem into the kernel's fixed-size arrays would
// write past them, hand on unset entries or address memory outside the
// tensors.
bool makeReductionKernelShape(int rank, int numReduceDim,
                              const std::vector<size_t> &a_lengths,
                              const std::vector<size_t> &a_strides,
                              const std::vector<int32_t> &a_modes,
                              const std::vector<size_t> &c_lengths,
                              const std::vector<size_t> &c_strides,
                              const std::vector<int32_t> &c_modes,
                              ReductionKernelShape &shape);

// Whether every value fits the kernels' 32-bit signed index type; larger
// lengths or strides would wrap and address memory outside the tensors.
bool fitsIndexType(const std::vector<size_t> &values);

// The elements of A, and the bytes of A and of the output at elementSize
// bytes per element.
ReductionMetrics reductionMetrics(const std::vector<size_t> &a_lengths,
                                  const std::vector<size_t> &c_lengths,
                                  size_t elementSize);

} // namespace mirelo

#endif // MIRELO_REDUCTION_REDUCTION_KERNEL_SHAPE_HPP
