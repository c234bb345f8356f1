// Parameter records that name elementwise kernel instances, and their hash
// codes.
//
// A kernel instance is named by its input and output data types, the kind of
// element operation, its rank and its kernel hyper-parameters. The hash code
// of such a record is the Uid under which the elementwise solution registry
// files a solution and under which it is looked up again. Registration builds
// the record at compile time from element-type lists, lookups build it at run
// time from data-type values; the two routes must give field-for-field equal
// records, or lookups silently find nothing.
#ifndef MIRELO_ELEMENTWISE_DEVICE_INSTANCE_PARAMS_HPP
#define MIRELO_ELEMENTWISE_DEVICE_INSTANCE_PARAMS_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "data_types.hpp"
#include "hash.hpp"
#include "mirelo_types.h"
#include "zorb/utility/data_type.hpp"

namespace mirelo {

using zorb::index_t;

// Identifier of an elementwise kernel instance: the hash code of its
// DeviceElementwiseParams record.
using Uid = size_t;

// The kind of element operation an instance applies.
enum class PermutationOpId_t : int32_t {
  SCALE = 0,        // Unary operators applied, results scaled by the scalars.
  PASS_THROUGH = 1, // A plain copy.
  UNKNOWN = 2,
};

// Where the requested solutions run.
enum class ElementwiseExecutionSpaceType_t : int32_t {
  DEVICE = 0,
  HOST = 1,
  UNKNOWN = 2,
};

// The hyper-parameters of one elementwise kernel instance. A plain aggregate:
// built by brace initialisation in field order; value initialisation ({})
// gives the zero hyper-parameters of the host reference instances.
struct InstanceHyperParams {
  index_t mBlockSize;
  index_t mM0PerBlock;
  index_t mM1PerBlock;
  index_t mM0PerThread;
  index_t mM1PerThread;
  std::vector<int32_t> mThreadClusterArrangeOrder;
  std::vector<int32_t> mInScalarPerVectorSeq;  // One entry per input.
  std::vector<int32_t> mOutScalarPerVectorSeq; // One entry per output.

  friend bool operator==(const InstanceHyperParams &, const InstanceHyperParams &) = default;
};

} // namespace mirelo

namespace std {

// Folds a vector into one value, element by element, with the combining step
// of mirelo::Hash, so that it equals the value Hash gives a vector that is
// not its last argument. The length is not mixed in: an empty vector gives 0.
template <typename T, typename Allocator> struct hash<std::vector<T, Allocator>> {
  size_t operator()(const std::vector<T, Allocator> &values) const {
    size_t seed = 0;
    for (const T &value : values)
      mirelo::Hash::combine(seed, mirelo::Hash::valueHash(value));
    return seed;
  }
};

} // namespace std

namespace zorb::tensor_operation::device::instance {

namespace detail {
template <typename DataTypeTuple> struct DataTypesOfTuple;

// Works for any variadic type list, zorb::Tuple included.
template <template <typename...> class TypeList, typename... ElementTypes>
struct DataTypesOfTuple<TypeList<ElementTypes...>> {
  static std::vector<mireloDataType_t> get() {
    return {mirelo::MireloDataType_v<ElementTypes>...};
  }
};
} // namespace detail

// The data types of the element types of a type list, in list order.
template <typename DataTypeTuple>
std::vector<mireloDataType_t> convertTypeTupleToMireloDataTypeVector() {
  return detail::DataTypesOfTuple<DataTypeTuple>::get();
}

// The full description of one elementwise kernel instance. Records are made
// only by the two Gen factories, which set every field.
class DeviceElementwiseParams {
public:
  // Run-time form: copies its arguments unchanged and unchecked.
  static DeviceElementwiseParams
  Gen(const std::vector<mireloDataType_t> &inDataTypes,
      const std::vector<mireloDataType_t> &outDataTypes, mirelo::PermutationOpId_t scale,
      index_t numDim, const mirelo::InstanceHyperParams &instanceHyperParams) {
    DeviceElementwiseParams params;
    params.mInDataTypes = inDataTypes;
    params.mOutDataTypes = outDataTypes;
    params.mScale = scale;
    params.mNumDim = numDim;
    params.mInstanceHyperParams = instanceHyperParams;
    return params;
  }

  // Compile-time form, used to register the host reference instances: the
  // data types of the element-type lists and zero hyper-parameters. It must
  // agree with the run-time form called with the same data types and {}.
  template <typename InDataTypeTuple, typename OutDataTypeTuple,
            mirelo::PermutationOpId_t Scale, index_t NumDim>
  static DeviceElementwiseParams Gen() {
    return Gen(convertTypeTupleToMireloDataTypeVector<InDataTypeTuple>(),
               convertTypeTupleToMireloDataTypeVector<OutDataTypeTuple>(), Scale, NumDim,
               mirelo::InstanceHyperParams{});
  }

  // The twelve fields in declaration order; the last vector is combined
  // element by element, every other vector as its folded value.
  static mirelo::Uid hashCode(const DeviceElementwiseParams &params) {
    const mirelo::InstanceHyperParams &hyper = params.mInstanceHyperParams;
    return mirelo::Hash{}(params.mInDataTypes, params.mOutDataTypes, params.mScale,
                          params.mNumDim, hyper.mBlockSize, hyper.mM0PerBlock,
                          hyper.mM1PerBlock, hyper.mM0PerThread, hyper.mM1PerThread,
                          hyper.mThreadClusterArrangeOrder, hyper.mInScalarPerVectorSeq,
                          hyper.mOutScalarPerVectorSeq);
  }

private:
  DeviceElementwiseParams() = default;

  std::vector<mireloDataType_t> mInDataTypes;
  std::vector<mireloDataType_t> mOutDataTypes;
  mirelo::PermutationOpId_t mScale = mirelo::PermutationOpId_t::UNKNOWN;
  index_t mNumDim = 0;
  mirelo::InstanceHyperParams mInstanceHyperParams{};
};

} // namespace zorb::tensor_operation::device::instance

namespace std {

template <> struct hash<zorb::tensor_operation::device::instance::DeviceElementwiseParams> {
  size_t operator()(
      const zorb::tensor_operation::device::instance::DeviceElementwiseParams &params) const {
    return zorb::tensor_operation::device::instance::DeviceElementwiseParams::hashCode(params);
  }
};

} // namespace std

#endif // MIRELO_ELEMENTWISE_DEVICE_INSTANCE_PARAMS_HPP
