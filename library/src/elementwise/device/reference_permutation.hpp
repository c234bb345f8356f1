// The host reference kernel behind every elementwise reference result:
// permutations of one tensor and elementwise combinations of two or three.
//
// The kernel walks the common index space in row-major order on the calling
// thread and applies one element operation per element. It knows nothing of
// permutations as such: the caller gives every tensor's strides in one
// common dimension order, so a permuted output is merely an output whose
// strides come in another order, and one walk serves every operation.
#ifndef MIRELO_ELEMENTWISE_DEVICE_REFERENCE_PERMUTATION_HPP
#define MIRELO_ELEMENTWISE_DEVICE_REFERENCE_PERMUTATION_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "mirelo_element_wise_operation.hpp"
#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/device/device_base.hpp"
#include "zorb/tensor_operation/gpu/device/device_elementwise.hpp"
#include "zorb/tensor_operation/gpu/element/combined_element_wise_operation.hpp"
#include "zorb/utility/data_type.hpp"
#include "zorb/utility/tuple.hpp"

namespace mirelo {

namespace detail {
template <typename TypeList> struct ConstPointersOf;
template <typename... Ts> struct ConstPointersOf<zorb::Tuple<Ts...>> {
  using type = zorb::Tuple<const Ts *...>;
};
template <typename TypeList> struct PointersOf;
template <typename... Ts> struct PointersOf<zorb::Tuple<Ts...>> {
  using type = zorb::Tuple<Ts *...>;
};

// The form of an element operation with its unary operator fixed to the
// identity when the kernel is compiled. Permutations mostly run the
// identity, and a loop that dispatches on the operator at every
// element spends more instructions on the dispatch than on the element,
// which leaves fewer of the strided loads in flight at once. Only the
// single-input operation has this form; the others keep the dispatch.
template <typename ElementOp> struct IdentityForm {
  static constexpr bool kExists = false;
};
template <typename ScaleOp>
struct IdentityForm<zorb::tensor_operation::element_wise::UnaryCombinedOp<
    zorb::tensor_operation::element_wise::MireloUnaryOp, ScaleOp>> {
  using Op = zorb::tensor_operation::element_wise::UnaryCombinedOp<
      zorb::tensor_operation::element_wise::MireloUnaryOp, ScaleOp>;
  using type = zorb::tensor_operation::element_wise::UnaryCombinedOp<
      zorb::tensor_operation::element_wise::MireloIdentityOp, ScaleOp>;
  static constexpr bool kExists = true;

  static bool appliesTo(const Op &op) {
    return std::get<0>(op.unary_ops_).op_type == MIRELO_OP_IDENTITY;
  }
  static type of(const Op &op) {
    return type(zorb::tensor_operation::element_wise::MireloIdentityOp{},
                std::get<1>(op.unary_ops_));
  }
};
} // namespace detail

// Nothing is validated: lengths, strides and pointers are followed as given.
// The caller keeps the element count and every offset within index_t and
// supplies buffers that hold every addressed element.
template <typename InDataTypeTuple, typename OutDataTypeTuple, typename ElementOp,
          zorb::index_t NumDim>
struct ReferencePermutation
    : public zorb::tensor_operation::device::DeviceElementwise<InDataTypeTuple, OutDataTypeTuple,
                                                               ElementOp, NumDim> {
  using Base = zorb::tensor_operation::device::DeviceElementwise<InDataTypeTuple,
                                                                 OutDataTypeTuple, ElementOp,
                                                                 NumDim>;
  using BaseArgument = zorb::tensor_operation::device::BaseArgument;
  using BaseInvoker = zorb::tensor_operation::device::BaseInvoker;
  using index_t = zorb::index_t;
  using typename Base::Lengths;
  using typename Base::Strides;

  static constexpr int NumInput = Base::NumInput;
  static constexpr int NumOutput = Base::NumOutput;
  static_assert(NumOutput == 1, "the reference kernel writes one output");
  static_assert(NumDim >= 1, "the reference kernel needs at least one dimension");

  struct Argument : public BaseArgument {
    Argument(const Lengths &lengths, const std::array<Strides, NumInput> &inStrides,
             const std::array<Strides, NumOutput> &outStrides,
             const std::array<const void *, NumInput> &inBuffers,
             const std::array<void *, NumOutput> &outBuffers, ElementOp elementOp)
        : mInput(typedPointers<typename detail::ConstPointersOf<InDataTypeTuple>::type>(
              inBuffers, std::make_index_sequence<NumInput>{})),
          mOutput(typedPointers<typename detail::PointersOf<OutDataTypeTuple>::type>(
              outBuffers, std::make_index_sequence<NumOutput>{})),
          mLengths(lengths), mInStrides(inStrides), mOutStrides(outStrides),
          mElementOp(std::move(elementOp)) {}

    typename detail::ConstPointersOf<InDataTypeTuple>::type mInput;
    typename detail::PointersOf<OutDataTypeTuple>::type mOutput;
    Lengths mLengths;
    std::array<Strides, NumInput> mInStrides;
    std::array<Strides, NumOutput> mOutStrides;
    ElementOp mElementOp;

  private:
    template <typename PointerTuple, typename Buffers, size_t... I>
    static PointerTuple typedPointers(const Buffers &buffers, std::index_sequence<I...>) {
      return PointerTuple{static_cast<std::tuple_element_t<I, PointerTuple>>(buffers[I])...};
    }
  };

  struct Invoker : public BaseInvoker {
    // Visits every element in row-major order of the index space, the last
    // dimension fastest; returns 0 (no time is measured on the host).
    float Run(const Argument &arg) {
      // The count is formed in 64 bits so that an oversized problem handed
      // in directly cannot overflow; callers keep it within index_t.
      int64_t elementCount = 1;
      bool everyLengthPositive = true;
      for (index_t length : arg.mLengths) {
        elementCount *= length;
        everyLengthPositive = everyLengthPositive && length > 0;
      }
      if (elementCount <= 0)
        return 0.0f;

      if (!everyLengthPositive) {
        visitEachElement(arg, elementCount, std::make_index_sequence<NumInput>{});
        return 0.0f;
      }
      using Identity = detail::IdentityForm<ElementOp>;
      if constexpr (Identity::kExists) {
        if (Identity::appliesTo(arg.mElementOp)) {
          walkRows(arg, Identity::of(arg.mElementOp), std::make_index_sequence<NumInput>{});
          return 0.0f;
        }
      }
      walkRows(arg, arg.mElementOp, std::make_index_sequence<NumInput>{});
      return 0.0f;
    }

    // The stream settings are not read: the work is done synchronously. An
    // argument of another kernel is refused as a failed run (-1) instead of
    // being read as this kernel's.
    float Run(const BaseArgument *p_arg, const StreamConfig &) override {
      const auto *arg = dynamic_cast<const Argument *>(p_arg);
      return arg != nullptr ? Run(*arg) : -1.0f;
    }

  private:
    // Offsets are carried in unsigned 32-bit arithmetic, which wraps where
    // the signed sums of index_t products would; converted back they equal
    // the sum over d of indices[d] * strides[d] bit for bit.
    using Offset = uint32_t;

    // The strides of one tensor as the walk uses them: the step of each
    // dimension, and how far the offset falls back when that dimension's
    // index wraps from its last value to 0.
    struct Steps {
      Steps(const Strides &strides, const Lengths &lengths) {
        for (int d = 0; d < NumDim; ++d) {
          step[d] = static_cast<Offset>(strides[d]);
          rewind[d] = step[d] * static_cast<Offset>(lengths[d] - 1);
        }
      }
      std::array<Offset, NumDim> step;
      std::array<Offset, NumDim> rewind;
    };

    template <typename T> static T &at(T *base, Offset offset) {
      return base[static_cast<index_t>(offset)];
    }

    // The walk for lengths of at least 1. Every offset is carried from one
    // element to the next instead of being summed afresh: along a row (the
    // last dimension) it grows by that dimension's stride, and at the end of
    // a row the outer indices advance as in an odometer. The element
    // operation, the tensors and the steps do not change from element to
    // element and are read once, into locals: stores to the output cannot
    // change them, so the compiler keeps them in registers. Flattened so
    // that the element operation, operator dispatch included, is inlined
    // into the loop instead of being called for every element. `Op` is
    // the argument's operation or its identity form, which computes the
    // same values.
    template <typename Op, size_t... K>
    [[gnu::flatten]] static void walkRows(const Argument &arg, const Op elementOp,
                                          std::index_sequence<K...>) {
      constexpr int Last = NumDim - 1;
      auto *const output = std::get<0>(arg.mOutput);
      const auto inputs = arg.mInput;
      const Steps outSteps(arg.mOutStrides[0], arg.mLengths);
      const std::array<Steps, NumInput> inSteps{Steps(arg.mInStrides[K], arg.mLengths)...};
      const index_t rowLength = arg.mLengths[Last];
      const Offset outRowStep = outSteps.step[Last];
      const std::array<Offset, NumInput> inRowStep{inSteps[K].step[Last]...};

      std::array<index_t, NumDim> indices{};
      Offset outRowStart = 0;
      std::array<Offset, NumInput> inRowStart{};
      for (;;) {
        Offset outOffset = outRowStart;
        std::array<Offset, NumInput> inOffset = inRowStart;
        for (index_t i = 0; i < rowLength; ++i) {
          elementOp(at(output, outOffset), at(std::get<K>(inputs), inOffset[K])...);
          outOffset += outRowStep;
          ((inOffset[K] += inRowStep[K]), ...);
        }

        // Advance the outer indices, the innermost of them fastest.
        int d = Last - 1;
        for (; d >= 0; --d) {
          if (indices[d] < arg.mLengths[d] - 1) {
            ++indices[d];
            outRowStart += outSteps.step[d];
            ((inRowStart[K] += inSteps[K].step[d]), ...);
            break;
          }
          indices[d] = 0;
          outRowStart -= outSteps.rewind[d];
          ((inRowStart[K] -= inSteps[K].rewind[d]), ...);
        }
        if (d < 0)
          return;
      }
    }

    // The walk element by element, for lengths that include one below 1
    // (an even number of negative lengths gives a positive count). The
    // odometer never advances such a dimension, so its index stays 0 while
    // the others cycle; the row walk cannot express that.
    template <size_t... K>
    static void visitEachElement(const Argument &arg, int64_t elementCount,
                                 std::index_sequence<K...>) {
      std::array<index_t, NumDim> indices{};
      auto *const output = std::get<0>(arg.mOutput);
      for (int64_t n = 0; n < elementCount; ++n) {
        arg.mElementOp(output[offsetOf(indices, arg.mOutStrides[0])],
                       std::get<K>(arg.mInput)[offsetOf(indices, arg.mInStrides[K])]...);
        for (int d = NumDim - 1; d >= 0; --d) {
          if (indices[d] < arg.mLengths[d] - 1) {
            ++indices[d];
            break;
          }
          indices[d] = 0;
        }
      }
    }

    static index_t offsetOf(const std::array<index_t, NumDim> &indices, const Strides &strides) {
      index_t offset = 0;
      for (int d = 0; d < NumDim; ++d)
        offset += indices[d] * strides[d];
      return offset;
    }
  };

  bool IsSupportedArgument(const BaseArgument *) override { return true; }

  // The same for every member of one rank; GetTypeIdHashCode tells the
  // members apart.
  std::string GetTypeString() const override {
    return "ReferencePermutation<" + std::to_string(NumDim) + ", 1>";
  }

  std::unique_ptr<BaseArgument>
  MakeArgumentPointer(const Lengths &lengths, const std::array<Strides, NumInput> &inStridesArray,
                      const std::array<Strides, NumOutput> &outStridesArray,
                      const std::array<const void *, NumInput> &in_dev_buffers,
                      const std::array<void *, NumOutput> &out_dev_buffers,
                      ElementOp elementwise_op) override {
    return std::make_unique<Argument>(lengths, inStridesArray, outStridesArray, in_dev_buffers,
                                      out_dev_buffers, std::move(elementwise_op));
  }

  std::unique_ptr<BaseInvoker> MakeInvokerPointer() override {
    return std::make_unique<Invoker>();
  }
};

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_DEVICE_REFERENCE_PERMUTATION_HPP
