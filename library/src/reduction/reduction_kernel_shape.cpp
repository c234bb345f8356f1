/*
 * Turns a labelled reduction problem into the extents, strides and reduced-mode positions that the
 * reference-reduce kernels take. It fills in packed strides and a one-element output where none
 * are given. It refuses shapes that do not match the kernel's rank, reduced-mode count or 32-bit
 * index range.
 */
#include "reduction_kernel_shape.hpp"

#include <algorithm>
#include <limits>

#include "mirelo_options.hpp"
#include "util.hpp"

namespace mirelo {

namespace {

// The positions in modeA, ascending, of the labels that modeD lacks.
std::vector<size_t> findReduceModes(const std::vector<int32_t> &modeA,
                                    const std::vector<int32_t> &modeD) {
  // Example: modeA {7,8,9} and modeD {9,7} give {1}.
  std::vector<size_t> reduceModes;
  for (size_t i = 0; i < modeA.size(); ++i)
    if (std::find(modeD.begin(), modeD.end(), modeA[i]) == modeD.end())
      reduceModes.push_back(i);
  return reduceModes;
}

} // namespace

// An empty list counts as fitting.
bool fitsIndexType(const std::vector<size_t> &values) {
  return std::all_of(values.begin(), values.end(), [](size_t value) {
    return value <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
  });
}

bool makeReductionKernelShape(int rank, int numReduceDim,
                              const std::vector<size_t> &a_lengths,
                              const std::vector<size_t> &a_strides,
                              const std::vector<int32_t> &a_modes,
                              const std::vector<size_t> &c_lengths,
                              const std::vector<size_t> &c_strides,
                              const std::vector<int32_t> &c_modes,
                              ReductionKernelShape &shape) {
  // Example: rank 4 with 2 reduced modes keeps 2, so C must have exactly two extents.
  const size_t numKept = static_cast<size_t>(rank - numReduceDim);
  if (a_lengths.size() != static_cast<size_t>(rank) ||
      a_modes.size() != static_cast<size_t>(rank) ||
      (!a_strides.empty() && a_strides.size() != a_lengths.size()) ||
      c_lengths.size() != numKept ||
      (!c_strides.empty() && c_strides.size() != c_lengths.size()))
    return false;

  shape.reduceDims = findReduceModes(a_modes, c_modes);
  // A label of C absent from A lowers the match count and so raises this count. Example: a
  // {1,2,3}, c {1,4} and numReduceDim 1 give {1,2}, which is refused.
  if (shape.reduceDims.size() != static_cast<size_t>(numReduceDim))
    return false;

  shape.inLengths = a_lengths;
  const auto &options = MireloOptions::instance();
  shape.inStrides = a_strides.empty()
                        ? stridesFromLengths(a_lengths, options->isColMajorStrides())
                        : a_strides;

  shape.outLengths = c_lengths;
  shape.outStrides = c_strides;
  // A full reduction still hands the kernel one output mode.
  if (shape.outLengths.empty()) {
    shape.outLengths.push_back(1);
    shape.outStrides.push_back(1);
  }
  if (shape.outStrides.empty())
    shape.outStrides =
        stridesFromLengths(shape.outLengths, options->isColMajorStrides());

  // Checked after packing, because packed strides can overflow even when every length fits.
  // Example: row-major lengths {2,65536,65536} pack to a first stride of 4294967296.
  return fitsIndexType(shape.inLengths) && fitsIndexType(shape.inStrides) &&
         fitsIndexType(shape.outLengths) && fitsIndexType(shape.outStrides);
}

ReductionMetrics reductionMetrics(const std::vector<size_t> &a_lengths,
                                  const std::vector<size_t> &c_lengths,
                                  size_t elementSize) {
  ReductionMetrics metrics;
  metrics.mElements = elementsFromLengths(a_lengths);
  // Example: A {4,8} and C {4} at 2 bytes per element give 32 elements and (32+4)*2 = 72 bytes.
  metrics.mBytes =
      (metrics.mElements + elementsFromLengths(c_lengths)) * elementSize;
  return metrics;
}

} // namespace mirelo
