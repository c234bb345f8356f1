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

#include "zorb/stream_config.hpp"
#include "zorb/tensor_operation/gpu/device/device_base.hpp"
#include "zorb/tensor_operation/gpu/device/device_elementwise.hpp"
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
      for (index_t length : arg.mLengths)
        elementCount *= length;

      std::array<index_t, NumDim> indices{};
      for (int64_t n = 0; n < elementCount; ++n) {
        applyAt(arg, indices, std::make_index_sequence<NumInput>{});
        for (int d = NumDim - 1; d >= 0; --d) {
          if (indices[d] < arg.mLengths[d] - 1) {
            ++indices[d];
            break;
          }
          indices[d] = 0;
        }
      }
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
    static index_t offsetOf(const std::array<index_t, NumDim> &indices, const Strides &strides) {
      index_t offset = 0;
      for (int d = 0; d < NumDim; ++d)
        offset += indices[d] * strides[d];
      return offset;
    }

    template <size_t... K>
    static void applyAt(const Argument &arg, const std::array<index_t, NumDim> &indices,
                        std::index_sequence<K...>) {
      auto *output = std::get<0>(arg.mOutput);
      arg.mElementOp(output[offsetOf(indices, arg.mOutStrides[0])],
                     std::get<K>(arg.mInput)[offsetOf(indices, arg.mInStrides[K])]...);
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
