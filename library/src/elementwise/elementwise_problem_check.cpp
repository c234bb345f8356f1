#include "library/src/elementwise/elementwise_problem_check.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "util.hpp"

namespace mirelo {

namespace {

constexpr size_t kIndexMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The number of elements, or nothing when an extent or the count exceeds
// index_t. Extents are checked even where another extent is 0: the kernel
// is handed every extent as an index_t, and a truncated one would describe
// another tensor.
std::optional<size_t> elementCountWithinIndex(const std::vector<size_t> &lengths) {
  if (std::any_of(lengths.begin(), lengths.end(),
                  [](size_t length) { return length > kIndexMax; }))
    return std::nullopt;
  if (std::find(lengths.begin(), lengths.end(), size_t(0)) != lengths.end())
    return size_t(0);
  size_t count = 1;
  for (size_t length : lengths) {
    if (count > kIndexMax / length)
      return std::nullopt;
    count *= length;
  }
  return count;
}

// Whether every stride the kernel is handed fits index_t, whether or not the
// walk ever multiplies it.
bool stridesWithinIndex(const std::vector<size_t> &strides) {
  return std::all_of(strides.begin(), strides.end(),
                     [](size_t stride) { return stride <= kIndexMax; });
}

// Whether the largest offset the walk over `lengths` reaches fits index_t.
// Called only with a non-zero element count and strides within index_t.
bool offsetsWithinIndex(const std::vector<size_t> &lengths, const std::vector<size_t> &strides) {
  size_t maxOffset = 0;
  for (size_t d = 0; d < lengths.size(); ++d) {
    const size_t reach = (lengths[d] - 1) * strides[d]; // Both below 2^31.
    if (reach > kIndexMax - maxOffset)
      return false;
    maxOffset += reach;
  }
  return true;
}

// The tensor's strides in the output's mode order, or nothing when its
// modes and its (given or packed) strides differ in length.
std::optional<std::vector<size_t>> stridesInOutputOrder(const std::vector<int> &outModes,
                                                        const std::vector<size_t> &lengths,
                                                        const std::vector<size_t> &strides,
                                                        const std::vector<int> &modes,
                                                        bool isColMajorStrides) {
  const std::vector<size_t> own =
      strides.empty() ? stridesFromLengths(lengths, isColMajorStrides) : strides;
  if (own.size() != modes.size())
    return std::nullopt;
  return alignStridesToModes(outModes, modes, own);
}

} // namespace

ElementwiseProblemCheck
checkElementwiseProblem(const std::vector<std::vector<size_t>> &inLengthsArray,
                        const std::vector<std::vector<size_t>> &inStridesArray,
                        const std::vector<std::vector<int>> &inModesArray,
                        const std::vector<size_t> &outLengths,
                        const std::vector<size_t> &outStrides, const std::vector<int> &outModes,
                        size_t numInputs, bool isColMajorStrides) {
  if (inLengthsArray.size() < numInputs || inModesArray.size() < numInputs ||
      (!inStridesArray.empty() && inStridesArray.size() < numInputs) ||
      outLengths.size() != outModes.size())
    return ElementwiseProblemCheck::Malformed;

  const std::optional<size_t> outCount = elementCountWithinIndex(outLengths);
  if (!outCount)
    return ElementwiseProblemCheck::Unaddressable;

  const auto outAligned =
      stridesInOutputOrder(outModes, outLengths, outStrides, outModes, isColMajorStrides);
  if (!outAligned)
    return ElementwiseProblemCheck::Malformed;
  if (!stridesWithinIndex(*outAligned) ||
      (*outCount > 0 && !offsetsWithinIndex(outLengths, *outAligned)))
    return ElementwiseProblemCheck::Unaddressable;

  bool addressable = true;
  for (size_t i = 0; i < numInputs; ++i) {
    const std::vector<size_t> &lengths = inLengthsArray[i];
    const std::vector<int> &modes = inModesArray[i];
    static const std::vector<size_t> kNoStrides;
    const std::vector<size_t> &strides = inStridesArray.empty() ? kNoStrides : inStridesArray[i];

    // Extents are needed per mode to compare them with the output's.
    if (lengths.size() != modes.size())
      return ElementwiseProblemCheck::Malformed;
    const auto aligned =
        stridesInOutputOrder(outModes, lengths, strides, modes, isColMajorStrides);
    if (!aligned)
      return ElementwiseProblemCheck::Malformed;
    if (!addressable)
      continue;

    const std::optional<size_t> inCount = elementCountWithinIndex(lengths);
    if (!inCount || !stridesWithinIndex(*aligned)) {
      addressable = false;
      continue;
    }
    // The walk reads the input at the output's extents along every mode the
    // two share (and at index 0 along a mode the output lacks); an input that
    // disagrees is refused even when the output is empty, as it describes
    // another problem.
    for (size_t d = 0; d < outModes.size(); ++d) {
      const auto found = std::find(modes.begin(), modes.end(), outModes[d]);
      if (found != modes.end() &&
          lengths[static_cast<size_t>(found - modes.begin())] != outLengths[d])
        addressable = false;
    }
    if (addressable && *outCount > 0 &&
        (*inCount == 0 || !offsetsWithinIndex(outLengths, *aligned)))
      addressable = false;
  }
  return addressable ? ElementwiseProblemCheck::Addressable
                     : ElementwiseProblemCheck::Unaddressable;
}

} // namespace mirelo
