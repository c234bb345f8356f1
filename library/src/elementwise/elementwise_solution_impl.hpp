// An elementwise solution over one kernel of the DeviceElementwise
// interface: turns the plain lists of a problem into the kernel's argument
// and invoker.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_IMPL_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_IMPL_HPP

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "mirelo_element_wise_operation.hpp"
#include "mirelo_options.hpp"
#include "util.hpp"
#include "zorb/tensor_operation/gpu/device/device_elementwise.hpp"
#include "zorb/tensor_operation/gpu/element/combined_element_wise_operation.hpp"
#include "zorb/tensor_operation/gpu/element/element_wise_operation.hpp"

#include "library/src/elementwise/elementwise_problem_check.hpp"
#include "library/src/elementwise/elementwise_solution.hpp"

namespace mirelo {

namespace detail {

namespace ew = zorb::tensor_operation::element_wise;

// The scale operation of an element type carries its factor in its own
// precision: double for ScaleF64, the float nearest to the value for Scale.
template <typename ScaleOp> ScaleOp makeScale(double value) {
  if constexpr (std::is_same_v<ScaleOp, ew::ScaleF64>)
    return ScaleOp(value);
  else
    return ScaleOp(static_cast<float>(value));
}

// Builds an element operation of the reference kernels from the operator
// and scalar lists, laid out as the entry points lay them out: binary
// operators first (outermost first), then one unary operator per input;
// one scalar per input.
template <typename ElementOp> struct ElementOpBuilder;

template <typename ScaleOp> struct ElementOpBuilder<ew::UnaryCombinedOp<ew::MireloUnaryOp, ScaleOp>> {
  using Op = ew::UnaryCombinedOp<ew::MireloUnaryOp, ScaleOp>;
  static constexpr size_t kOperators = 1;
  static Op build(const std::vector<mireloOperator_t> &operators,
                  const std::vector<double> &scalars, size_t operatorIndex = 0,
                  size_t scalarIndex = 0) {
    return Op(ew::MireloUnaryOp(operators[operatorIndex]),
              makeScale<ScaleOp>(scalars[scalarIndex]));
  }
};

template <typename BinaryOp, typename UnaryOp>
struct ElementOpBuilder<ew::BinaryWithUnaryCombinedOp<BinaryOp, UnaryOp, UnaryOp>> {
  using Op = ew::BinaryWithUnaryCombinedOp<BinaryOp, UnaryOp, UnaryOp>;
  static constexpr size_t kOperators = 3;
  static Op build(const std::vector<mireloOperator_t> &operators,
                  const std::vector<double> &scalars) {
    return Op(BinaryOp(operators[0]), ElementOpBuilder<UnaryOp>::build(operators, scalars, 1, 0),
              ElementOpBuilder<UnaryOp>::build(operators, scalars, 2, 1));
  }
};

// operators[0] is the outer operation (applied last), operators[1] the inner
// one that joins the first two inputs.
template <typename BinaryOp, typename UnaryOp>
struct ElementOpBuilder<
    ew::TrinaryWithUnaryCombinedOp<BinaryOp, BinaryOp, UnaryOp, UnaryOp, UnaryOp>> {
  using Op = ew::TrinaryWithUnaryCombinedOp<BinaryOp, BinaryOp, UnaryOp, UnaryOp, UnaryOp>;
  static constexpr size_t kOperators = 5;
  static Op build(const std::vector<mireloOperator_t> &operators,
                  const std::vector<double> &scalars) {
    return Op(BinaryOp(operators[1]), BinaryOp(operators[0]),
              ElementOpBuilder<UnaryOp>::build(operators, scalars, 2, 0),
              ElementOpBuilder<UnaryOp>::build(operators, scalars, 3, 1),
              ElementOpBuilder<UnaryOp>::build(operators, scalars, 4, 2));
  }
};

} // namespace detail

template <typename DeviceOp, typename Enabler = void>
class ElementwiseSolutionImpl : public ElementwiseSolution {
public:
  explicit ElementwiseSolutionImpl(std::unique_ptr<DeviceOp> &&deviceOp)
      : ElementwiseSolution(std::move(deviceOp)) {}

  // The kernel walks the output's index space; every tensor's strides are
  // re-expressed in the output's mode order, so that an input lacking an
  // output mode is broadcast along it (stride 0) and a mode the output lacks
  // is read at index 0. Anything the kernel cannot address safely gets the
  // empty record.
  ElementwiseArgs makeArgs(const std::vector<double> &scalarValues,
                           const std::vector<std::vector<size_t>> &inLengthsArray,
                           const std::vector<std::vector<size_t>> &inStridesArray,
                           const std::vector<std::vector<int>> &inModesArray,
                           const std::vector<std::vector<size_t>> &outLengthsArray,
                           const std::vector<std::vector<size_t>> &outStridesArray,
                           const std::vector<std::vector<int>> &outModesArray,
                           const std::vector<mireloOperator_t> &operators,
                           const std::vector<const void *> &inBuffers,
                           const std::vector<void *> &outBuffers) const override {
    using ElementOp = typename DeviceOp::ElementwiseOperation;
    using Builder = detail::ElementOpBuilder<ElementOp>;
    constexpr size_t numInput = DeviceOp::NumInput;
    constexpr int nDim = DeviceOp::NumDim;

    auto *deviceOp = dynamic_cast<DeviceOp *>(mDeviceOp.get());
    if (deviceOp == nullptr)
      return {};

    // The lists are the callers' promise; a short one is refused rather
    // than read past its end.
    if (scalarValues.size() < numInput || operators.size() < Builder::kOperators ||
        inLengthsArray.size() < numInput || inModesArray.size() < numInput ||
        inBuffers.size() < numInput ||
        (!inStridesArray.empty() && inStridesArray.size() < numInput) ||
        outLengthsArray.empty() || outModesArray.empty() || outBuffers.empty())
      return {};

    const bool isColMajorStrides = MireloOptions::instance()->isColMajorStrides();

    const std::vector<int> &refModes = outModesArray[0];
    const std::vector<size_t> &outLengths = outLengthsArray[0];
    static const std::vector<size_t> kNoStrides;
    const std::vector<size_t> &outStrides =
        outStridesArray.empty() ? kNoStrides : outStridesArray[0];
    if (refModes.size() != static_cast<size_t>(nDim) ||
        outLengths.size() != static_cast<size_t>(nDim))
      return {};

    if (checkElementwiseProblem(inLengthsArray, inStridesArray, inModesArray, outLengths,
                                outStrides, refModes, numInput, isColMajorStrides) !=
        ElementwiseProblemCheck::Addressable)
      return {};

    typename DeviceOp::Lengths deviceInputLengths{};
    convertVectorToZorbArray(outLengths, deviceInputLengths);

    auto alignedStrides = [&](const std::vector<size_t> &lengths,
                              const std::vector<size_t> &strides,
                              const std::vector<int> &modes) {
      return alignStridesToModes(
          refModes, modes, strides.empty() ? stridesFromLengths(lengths, isColMajorStrides)
                                           : strides);
    };

    std::array<typename DeviceOp::Strides, numInput> deviceInputStrides{};
    std::array<const void *, numInput> deviceInBuffers{};
    for (size_t i = 0; i < numInput; ++i) {
      const std::vector<size_t> strides =
          alignedStrides(inLengthsArray[i], inStridesArray.empty() ? kNoStrides : inStridesArray[i],
                         inModesArray[i]);
      if (strides.size() != static_cast<size_t>(nDim))
        return {};
      convertVectorToZorbArray(strides, deviceInputStrides[i]);
      deviceInBuffers[i] = inBuffers[i];
    }

    std::array<typename DeviceOp::Strides, 1> deviceOutputStrides{};
    const std::vector<size_t> outAligned = alignedStrides(outLengths, outStrides, refModes);
    if (outAligned.size() != static_cast<size_t>(nDim))
      return {};
    convertVectorToZorbArray(outAligned, deviceOutputStrides[0]);
    const std::array<void *, 1> deviceOutBuffers{outBuffers[0]};

    ElementwiseArgs args;
    args.mInvokerArgPtr = deviceOp->MakeArgumentPointer(
        deviceInputLengths, deviceInputStrides, deviceOutputStrides, deviceInBuffers,
        deviceOutBuffers, Builder::build(operators, scalarValues));
    args.mInvokerPtr = deviceOp->MakeInvokerPointer();
    args.mSize = 1;
    for (index_t length : deviceInputLengths)
      args.mSize *= length; // Within index_t: checked above.
    args.mValid = deviceOp->IsSupportedArgument(args.mInvokerArgPtr.get());
    return args;
  }
};

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_SOLUTION_IMPL_HPP
