// The host reference reduction kernel.
//
// D = alpha * reduce(opA(A)) + beta * opC(D), reduced over the modes of A
// that D lacks. The kernel is the yardstick the device reductions are
// compared with bit for bit, so its arithmetic is spelled out and fixed:
// every output element is accumulated sequentially, in the order of the
// reduced index set, in the accumulation type, with each product and sum
// rounded on its own.
#ifndef MIRELO_REDUCTION_DEVICE_MIRELO_REFERENCE_REDUCE_HPP
#define MIRELO_REDUCTION_DEVICE_MIRELO_REFERENCE_REDUCE_HPP

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zorb/library/utility/host_common_util.hpp"
#include "zorb/library/utility/host_tensor.hpp"
#include "zorb/utility/reduction_common.hpp"
#include "zorb/utility/reduction_functions_accumulate.hpp"
#include "zorb/utility/reduction_operator.hpp"
#include "zorb/utility/type_convert.hpp"

#include "mirelo_device_reduce.hpp"

namespace zorb {
namespace tensor_operation {
namespace host {

namespace reference_reduce_detail {

// Whether distinct index tuples of a box with these lengths and strides are
// certain to address distinct elements. Taken in order of growing stride
// magnitude, each mode must step past everything the smaller modes reach.
// The test is sufficient, not necessary: some interleaved layouts that are
// still one-to-one fail it, and callers then fall back to one thread, which
// is correct for every layout.
template <size_t N>
bool stridesKeepTuplesApart(const std::array<int, N> &lengths,
                            const std::array<int, N> &strides) {
  // One mode: only a zero stride sends two indices to one element. Kept
  // apart from the general case, whose sorting GCC misreads for one entry.
  if constexpr (N == 1)
    return lengths[0] <= 1 || strides[0] != 0;

  std::array<std::pair<int64_t, int64_t>, N> modes{};
  size_t count = 0;
  for (size_t k = 0; k < N; ++k) {
    if (lengths[k] <= 0)
      return true; // An empty box addresses nothing.
    if (lengths[k] <= 1)
      continue;
    // Insertion by stride magnitude; at most six modes.
    const std::pair<int64_t, int64_t> mode{
        std::llabs(static_cast<int64_t>(strides[k])),
        static_cast<int64_t>(lengths[k])};
    modes[count] = mode;
    for (size_t j = count; j > 0 && modes[j] < modes[j - 1]; --j)
      std::swap(modes[j], modes[j - 1]);
    ++count;
  }

  // The reach of the modes taken so far stays below 2^31 while the test
  // passes, since each stride fits in 31 bits; the sum cannot overflow.
  int64_t reach = 0;
  for (size_t k = 0; k < count; ++k) {
    const auto [stride, length] = modes[k];
    if (stride <= reach)
      return false;
    reach += stride * (length - 1);
  }
  return true;
}

// One worker per hardware thread. hardware_concurrency() answers 0 when it
// cannot tell; one worker then does all the work. Output strides that may
// send two kept tuples to one element would make workers race on it, so
// such a layout is computed by a single worker, which is correct for any.
inline size_t workerCount(bool outputTuplesApart) {
  if (!outputTuplesApart)
    return 1;
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

// How the reduced elements of one output element are reached from its
// first one: the walk visits them in the order of the reduced index set
// (the last reduced mode fastest), carrying the offset from one element to
// the next instead of forming it afresh from an index tuple. The steps are
// the same for every output element and are worked out once per run.
template <int NumReduceDim> struct ReduceWalk {
  explicit ReduceWalk(const std::array<int, NumReduceDim> &lengths,
                      const std::array<int, NumReduceDim> &strides)
      : lengths_(lengths) {
    for (int j = 0; j < NumReduceDim; ++j) {
      empty_ = empty_ || lengths[j] <= 0;
      step_[j] = static_cast<int64_t>(strides[j]);
      // How far the offset falls back when index j wraps to 0.
      rewind_[j] = step_[j] * (static_cast<int64_t>(lengths[j]) - 1);
    }
  }

  // Calls visit(offset) for every reduced index tuple, in the order of the
  // index set, with offset = first + the sum over j of index[j] * stride[j]
  // in 64-bit arithmetic, as get_offset_from_index forms it. A length of 0
  // or below leaves the index set, and so the walk, empty.
  template <typename Visit> void forEachOffset(int64_t first, Visit &&visit) const {
    if (empty_)
      return;
    constexpr int Last = NumReduceDim - 1;
    const int rowLength = lengths_[Last];
    const int64_t rowStep = step_[Last];
    std::array<int, NumReduceDim> index{};
    int64_t rowStart = first;
    for (;;) {
      int64_t offset = rowStart;
      for (int i = 0; i < rowLength; ++i, offset += rowStep)
        visit(offset);

      int j = Last - 1;
      for (; j >= 0; --j) {
        if (index[j] < lengths_[j] - 1) {
          ++index[j];
          rowStart += step_[j];
          break;
        }
        index[j] = 0;
        rowStart -= rewind_[j];
      }
      if (j < 0)
        return;
    }
  }

private:
  std::array<int, NumReduceDim> lengths_;
  std::array<int64_t, NumReduceDim> step_{};
  std::array<int64_t, NumReduceDim> rewind_{};
  bool empty_ = false;
};

// The argument of a reference-reduce kernel. Its fields do not depend on the
// reduce operator, so the four operators of one shape share this type and
// it is compiled once for them; each kernel derives its own Argument.
template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim, typename InElementwiseOperation,
          typename PriorDestElementwiseOperation,
          typename AccElementwiseOperation>
struct ReduceArgument : public device::BaseArgument {
  using IndexDataType = int32_t;

  static constexpr int NumInvariantDim = Rank - NumReduceDim;
  static constexpr index_t NumDstDim =
      (NumInvariantDim == 0) ? 1 : NumInvariantDim;
  static constexpr bool reduceAllDim = (NumInvariantDim == 0);

  ReduceArgument(const std::array<index_t, Rank> inLengths,
                 const std::array<index_t, Rank> inStrides,
                 const std::array<index_t, NumDstDim> outLengths,
                 const std::array<index_t, NumDstDim> outStrides,
                 const std::array<int, NumReduceDim> reduceDims, double alpha,
                 double beta, const InDataType *in_host, OutDataType *out_host,
                 IndexDataType *out_index_host,
                 const InElementwiseOperation in_elementwise_op,
                 const PriorDestElementwiseOperation prior_dest_elementwise_op,
                 const AccElementwiseOperation acc_elementwise_op)
      : reduceDims_(reduceDims), outLengths_(outLengths),
        outStrides_(outStrides), in_host_(in_host), out_host_(out_host),
        out_index_host_(out_index_host), in_elementwise_op_(in_elementwise_op),
        prior_dest_elementwise_op_(prior_dest_elementwise_op),
        acc_elementwise_op_(acc_elementwise_op) {
    // A repeated position would leave more kept modes than the kept arrays
    // hold, so it is refused with the out-of-range ones.
    std::array<bool, Rank> isReduced{};
    for (int dim : reduceDims) {
      if (dim < 0 || dim >= Rank || isReduced[dim])
        throw std::runtime_error("Invalid reduce dimensions!");
      isReduced[dim] = true;
    }

    if constexpr (!reduceAllDim) {
      int k = 0;
      for (int dim = 0; dim < Rank; ++dim) {
        if (isReduced[dim])
          continue;
        invariantDims_[k] = dim;
        invariant_lengths_[k] = inLengths[dim];
        ++k;
      }
    }

    for (int j = 0; j < NumReduceDim; ++j)
      reduce_lengths_[j] = inLengths[reduceDims[j]];

    if constexpr (!reduceAllDim) {
      for (int i = 0; i < NumInvariantDim; ++i)
        if (outLengths[i] != invariant_lengths_[i])
          throw std::runtime_error("Invalid lengths parameters!");

      for (int i = 0; i < NumInvariantDim; ++i)
        in_invariant_strides_[i] = inStrides[invariantDims_[i]];
    }

    for (int j = 0; j < NumReduceDim; ++j)
      in_reduce_strides_[j] = inStrides[reduceDims[j]];

    if constexpr (!reduceAllDim)
      invariant_index_set_ =
          host_common::get_index_set<NumInvariantDim>(invariant_lengths_);
    reduce_index_set_ = host_common::get_index_set<NumReduceDim>(reduce_lengths_);

    alpha_ = type_convert<AccDataType>(alpha);
    beta_ = type_convert<AccDataType>(beta);
  }

  const std::array<int, NumReduceDim> reduceDims_;
  std::array<int, NumInvariantDim> invariantDims_{};
  std::array<int, NumInvariantDim> invariant_lengths_{};
  std::array<int, NumReduceDim> reduce_lengths_{};
  const std::array<index_t, NumDstDim> outLengths_;
  const std::array<index_t, NumDstDim> outStrides_;
  std::array<int, NumInvariantDim> in_invariant_strides_{};
  std::array<int, NumReduceDim> in_reduce_strides_{};

  const InDataType *in_host_;
  OutDataType *out_host_;
  IndexDataType *out_index_host_;

  const InElementwiseOperation in_elementwise_op_;
  const PriorDestElementwiseOperation prior_dest_elementwise_op_;
  const AccElementwiseOperation acc_elementwise_op_;

  AccDataType alpha_{};
  AccDataType beta_{};

  std::vector<std::array<int, NumInvariantDim>> invariant_index_set_;
  std::vector<std::array<int, NumReduceDim>> reduce_index_set_;
};

} // namespace reference_reduce_detail

template <typename InDataType, typename AccDataType, typename OutDataType,
          int Rank, int NumReduceDim, typename ReduceOperation,
          typename InElementwiseOperation, typename PriorDestElementwiseOperation,
          typename AccElementwiseOperation, bool PropagateNan, bool OutputIndex>
struct ReferenceReduce
    : public device::MireloDeviceReduce<
          InDataType, AccDataType, OutDataType, Rank, NumReduceDim,
          ReduceOperation, InElementwiseOperation, PriorDestElementwiseOperation,
          AccElementwiseOperation, PropagateNan, OutputIndex> {
  using MireloDeviceReduceBase = device::MireloDeviceReduce<
      InDataType, AccDataType, OutDataType, Rank, NumReduceDim, ReduceOperation,
      InElementwiseOperation, PriorDestElementwiseOperation,
      AccElementwiseOperation, PropagateNan, OutputIndex>;

  using IndexDataType = int32_t;

  static constexpr int NumInvariantDim = Rank - NumReduceDim;
  static constexpr index_t NumDstDim =
      (NumInvariantDim == 0) ? 1 : NumInvariantDim;
  static constexpr bool reduceAllDim = (NumInvariantDim == 0);

  static_assert(NumDstDim == MireloDeviceReduceBase::NumOutDim,
                "the output is described alike by the interface and kernel");

  using ArgumentBase = reference_reduce_detail::ReduceArgument<
      InDataType, AccDataType, OutDataType, Rank, NumReduceDim,
      InElementwiseOperation, PriorDestElementwiseOperation,
      AccElementwiseOperation>;

  // The validated problem: the kept and reduced modes with their lengths
  // and strides, the tensors, the operators, alpha and beta in the
  // accumulation type, and every index tuple of the kept and of the reduced
  // modes. The constructor throws std::runtime_error for reduce positions
  // outside the rank or repeated ("Invalid reduce dimensions!") and for
  // output lengths that differ from the kept input lengths ("Invalid lengths
  // parameters!").
  struct Argument : public ArgumentBase {
    using ArgumentBase::ArgumentBase;
  };

  struct Invoker : public device::BaseInvoker {
    using Walk = reference_reduce_detail::ReduceWalk<NumReduceDim>;

    // Computes and stores the output element of one kept index tuple.
    // invariant_index is null when every mode is reduced. The reduced
    // elements are visited in the order of reduce_index_set_, which walk
    // follows without reading the stored tuples. Flattened so that the
    // operators are inlined into the loop over the reduced elements, whose
    // loop-invariant state then stays in registers.
    [[gnu::flatten]] static void
    reduceOne(const Argument &arg, const Walk &walk,
              const std::array<int, NumInvariantDim> *invariant_index) {
      using Accumulation =
          detail::AccumulateWithNanCheck<PropagateNan, ReduceOperation,
                                         AccDataType>;

      AccDataType accuVal =
          ReduceOperation::template GetIdentityValue<AccDataType>();

      size_t in_invariant_offset = 0;
      if constexpr (!reduceAllDim)
        in_invariant_offset = host_common::get_offset_from_index<NumInvariantDim>(
            arg.in_invariant_strides_, *invariant_index);

      // Read once into locals, which the loop keeps in registers.
      const InDataType *const in_host = arg.in_host_;
      const InElementwiseOperation in_elementwise_op = arg.in_elementwise_op_;
      walk.forEachOffset(static_cast<int64_t>(in_invariant_offset),
                         [&](int64_t in_offset) {
                           AccDataType currVal =
                               type_convert<AccDataType>(in_host[in_offset]);
                           in_elementwise_op(currVal, currVal);
                           Accumulation::Calculate(accuVal, currVal);
                         });

      arg.acc_elementwise_op_(accuVal, accuVal);

      if (!float_equal_one{}(arg.alpha_))
        accuVal = accuVal * arg.alpha_;

      size_t dst_offset = 0;
      if constexpr (!reduceAllDim)
        dst_offset = host_common::get_offset_from_index<NumInvariantDim>(
            arg.outStrides_, *invariant_index);

      // A zero beta leaves the old output unread, so whatever D held before
      // (a NaN included) cannot reach the result.
      if (!float_equal_zero{}(arg.beta_)) {
        AccDataType currVal =
            type_convert<AccDataType>(arg.out_host_[dst_offset]);
        arg.prior_dest_elementwise_op_(currVal, currVal);
        accuVal = accuVal + currVal * arg.beta_;
      }

      arg.out_host_[dst_offset] = type_convert<OutDataType>(accuVal);
    }

    float Run(const Argument &arg, const StreamConfig & /*stream_config*/) {
      const Walk walk(arg.reduce_lengths_, arg.in_reduce_strides_);
      if constexpr (reduceAllDim) {
        reduceOne(arg, walk, nullptr);
      } else {
        const size_t count = arg.invariant_index_set_.size();
        const size_t num_thread = reference_reduce_detail::workerCount(
            reference_reduce_detail::stridesKeepTuplesApart(
                arg.invariant_lengths_, arg.outStrides_));
        const size_t work_per_thread = (count + num_thread - 1) / num_thread;

        // A worker takes its kept tuples from its own copy of the argument
        // and reads everything else through the caller's, which outlives
        // every worker: the vector joins them all before Run returns, also
        // when starting one of them throws.
        std::vector<joinable_thread> threads(num_thread);
        for (size_t it = 0; it < num_thread; ++it) {
          const size_t i_begin = it * work_per_thread;
          const size_t i_end = std::min((it + 1) * work_per_thread, count);
          const Argument *caller_arg = &arg;
          std::function<void()> f = [i_begin, i_end, caller_arg, walk,
                                     own = Argument(arg)]() {
            for (size_t i = i_begin; i < i_end; ++i)
              reduceOne(*caller_arg, walk, &own.invariant_index_set_[i]);
          };
          threads[it] = joinable_thread(std::move(f));
        }
      }
      return 0.0f;
    }

    // An argument of another kernel, or none, is not run: D stays untouched
    // and the negative time reports the failed run.
    float Run(const device::BaseArgument *p_arg,
              const StreamConfig &stream_config) override {
      const auto *arg = dynamic_cast<const Argument *>(p_arg);
      if (arg == nullptr)
        return -1.0f;
      return Run(*arg, stream_config);
    }
  };

  bool IsSupportedArgument(const device::BaseArgument * /*p_arg*/) override {
    return true;
  }

  std::string GetTypeString() const override {
    std::ostringstream str;
    str << "Reference_Reduce<" << std::endl;
    return str.str();
  }

  std::unique_ptr<device::BaseArgument> MakeArgumentPointer(
      const std::array<index_t, Rank> inLengths,
      const std::array<index_t, Rank> inStrides,
      const std::array<index_t, NumDstDim> outLengths,
      const std::array<index_t, NumDstDim> outStrides,
      const std::array<int, NumReduceDim> reduceDims, double alpha, double beta,
      const void *in_host, const void * /*in_index_host*/, void *out_host,
      void *out_index_host, const InElementwiseOperation in_elementwise_op,
      const PriorDestElementwiseOperation prior_dest_elementwise_op,
      const AccElementwiseOperation acc_elementwise_op) override {
    return std::make_unique<Argument>(
        inLengths, inStrides, outLengths, outStrides, reduceDims, alpha, beta,
        static_cast<const InDataType *>(in_host),
        static_cast<OutDataType *>(out_host),
        static_cast<IndexDataType *>(out_index_host), in_elementwise_op,
        prior_dest_elementwise_op, acc_elementwise_op);
  }

  std::unique_ptr<device::BaseInvoker> MakeInvokerPointer() override {
    return std::make_unique<Invoker>();
  }
};

} // namespace host
} // namespace tensor_operation
} // namespace zorb

#endif // MIRELO_REDUCTION_DEVICE_MIRELO_REFERENCE_REDUCE_HPP
