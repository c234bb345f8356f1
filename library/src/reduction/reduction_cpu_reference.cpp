#include "reduction_cpu_reference.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data_types.hpp"
#include "data_types_impl.hpp"
#include "library/src/elementwise/elementwise_cpu_reference.hpp"
#include "mirelo_options.hpp"
#include "util.hpp"
#include "zorb/stream_config.hpp"

#include "reduction_cpu_reference_instances.hpp"
#include "reduction_kernel_shape.hpp"

namespace {

using mirelo::fitsIndexType;
using mirelo::ReductionCpuReferenceInstances;

bool hasRepeatedLabel(const int32_t *modes, size_t count) {
  std::unordered_set<int32_t> seen;
  for (size_t i = 0; i < count; ++i)
    if (!seen.insert(modes[i]).second)
      return true;
  return false;
}

// Calls visit(offset) for the element offset of every index tuple of a
// tensor with these lengths and strides, the last mode fastest.
template <typename Visit>
void forEachOffset(const std::vector<size_t> &lengths,
                   const std::vector<size_t> &strides, Visit visit) {
  if (std::any_of(lengths.begin(), lengths.end(),
                  [](size_t length) { return length == 0; }))
    return;
  std::vector<size_t> index(lengths.size(), 0);
  size_t offset = 0;
  while (true) {
    visit(offset);
    // Advance like an odometer; once every mode has wrapped, all are done.
    size_t mode = lengths.size();
    while (true) {
      if (mode == 0)
        return;
      --mode;
      if (++index[mode] < lengths[mode]) {
        offset += strides[mode];
        break;
      }
      offset -= strides[mode] * (lengths[mode] - 1);
      index[mode] = 0;
    }
  }
}

// Whether two distinct index tuples of the output land on one element. The
// usual layouts pass a quick test (each mode, by growing stride, steps past
// all the smaller ones reach); only layouts that fail it have their offsets
// listed and compared.
bool outputElementsAlias(const std::vector<size_t> &lengths,
                         const std::vector<size_t> &strides) {
  std::vector<std::pair<size_t, size_t>> modes;
  for (size_t k = 0; k < lengths.size(); ++k) {
    if (lengths[k] == 0)
      return false;
    if (lengths[k] > 1)
      modes.emplace_back(strides[k], lengths[k]);
  }
  std::sort(modes.begin(), modes.end());
  bool provenApart = true;
  size_t reach = 0; // Below 2^31 while the test passes; cannot overflow.
  for (const auto &[stride, length] : modes) {
    if (stride <= reach) {
      provenApart = false;
      break;
    }
    reach += stride * (length - 1);
  }
  if (provenApart)
    return false;

  std::vector<size_t> offsets;
  forEachOffset(lengths, strides,
                [&offsets](size_t offset) { offsets.push_back(offset); });
  std::sort(offsets.begin(), offsets.end());
  return std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end();
}

// The checks of the reduction route that guard memory and the kernels'
// fixed-size arrays. Every refusal comes before anything is written.
mireloStatus_t validateReduction(const void *A,
                                 const mireloTensorDescriptor &descA,
                                 const int32_t *modeA,
                                 const mireloTensorDescriptor &descC,
                                 const int32_t *modeC, void *D,
                                 const mireloTensorDescriptor &descD) {
  const size_t rankA = descA.mLengths.size();
  const size_t rankC = descC.mLengths.size();

  // A tensor with an extent of 0 has no element to read or write, and its
  // pointer may be null.
  if ((A == nullptr && mirelo::elementsFromLengths(descA.mLengths) != 0) ||
      (D == nullptr && mirelo::elementsFromLengths(descC.mLengths) != 0) ||
      (modeA == nullptr && rankA != 0) || (modeC == nullptr && rankC != 0))
    return MIRELO_STATUS_INVALID_VALUE;

  // Repeated labels and differing counts would give the solution a number of
  // reduced modes other than its own.
  if (hasRepeatedLabel(modeA, rankA) || hasRepeatedLabel(modeC, rankC))
    return MIRELO_STATUS_INVALID_VALUE;
  if (!descA.mStrides.empty() && descA.mStrides.size() != rankA)
    return MIRELO_STATUS_INVALID_VALUE;
  if (descC.mStrides.size() != rankC)
    return MIRELO_STATUS_INVALID_VALUE;

  // D is written through C's layout, so it must have that layout.
  if (descD.mType != descC.mType || descD.mLengths != descC.mLengths ||
      descD.mStrides != descC.mStrides)
    return MIRELO_STATUS_INVALID_VALUE;

  if (!fitsIndexType(descA.mLengths) || !fitsIndexType(descA.mStrides) ||
      !fitsIndexType(descC.mLengths) || !fitsIndexType(descC.mStrides))
    return MIRELO_STATUS_INVALID_VALUE;
  // An A without strides is read through packed strides, which must fit as
  // given ones must. With every length within the index type, the first
  // stride beyond it is met before any product could wrap.
  if (descA.mStrides.empty() &&
      !fitsIndexType(mirelo::stridesFromLengths(
          descA.mLengths,
          mirelo::MireloOptions::instance()->isColMajorStrides())))
    return MIRELO_STATUS_INVALID_VALUE;

  if (outputElementsAlias(descC.mLengths, descC.mStrides))
    return MIRELO_STATUS_INVALID_VALUE;

  return MIRELO_STATUS_SUCCESS;
}

// D's prior values, which the beta term reads: every element of C, placed
// by C's strides, which D shares. Padding between the elements is left as
// it is.
void copyElements(const void *C, void *D, const mireloTensorDescriptor &descC) {
  const size_t elementSize = mirelo::mireloDataTypeSize(descC.mType);
  if (elementSize == 0)
    return;
  const auto *source = static_cast<const unsigned char *>(C);
  auto *destination = static_cast<unsigned char *>(D);
  forEachOffset(descC.mLengths, descC.mStrides, [&](size_t offset) {
    std::memmove(destination + offset * elementSize,
                 source + offset * elementSize, elementSize);
  });
}

} // namespace

mireloStatus_t mireloReductionReference(
    const void *alpha, const void *A, const mireloTensorDescriptor_t descA,
    const int32_t *modeA, mireloOperator_t opA, const void *beta, const void *C,
    const mireloTensorDescriptor_t descC, const int32_t *modeC,
    mireloOperator_t opC, void *D, const mireloTensorDescriptor_t descD,
    const int32_t *modeD, mireloOperator_t opReduce,
    mireloComputeDescriptor_t typeCompute, nuvStream_t stream) {
  if (descA == nullptr || descC == nullptr || descD == nullptr)
    return MIRELO_STATUS_INVALID_VALUE;

  const size_t rankA = descA->mLengths.size();
  const size_t rankD = descD->mLengths.size();

  // Half and bfloat16 solutions accumulate in single precision and are
  // filed under it.
  const mireloComputeDescriptor_t internalTypeCompute =
      (typeCompute == MIRELO_COMPUTE_DESC_16F ||
       typeCompute == MIRELO_COMPUTE_DESC_16BF)
          ? MIRELO_COMPUTE_DESC_32F
          : typeCompute;

  if (rankA == rankD) {
    // Nothing is reduced. The elementwise reference reads every operand, so
    // a missing one, or a compute type that names no scalar type, is
    // refused here.
    const std::optional<mireloDataType_t> scalarType =
        mirelo::convertToMireloDataType(typeCompute);
    const size_t rankC = descC->mLengths.size();
    if (!scalarType || A == nullptr || C == nullptr || D == nullptr ||
        (modeA == nullptr && rankA != 0) || (modeC == nullptr && rankC != 0) ||
        (modeD == nullptr && rankD != 0))
      return MIRELO_STATUS_INVALID_VALUE;
    return mireloElementwiseBinaryOpReference(
        alpha, A, descA, modeA, opA, beta, C, descC, modeC, opC, D, descD,
        modeD, MIRELO_OP_ADD, *scalarType, stream);
  }

  if (const mireloStatus_t status =
          validateReduction(A, *descA, modeA, *descC, modeC, D, *descD);
      status != MIRELO_STATUS_SUCCESS)
    return status;

  const auto &instances = mirelo::LazySingleton<ReductionCpuReferenceInstances>::instance();
  const int numReduceDim = static_cast<int>(rankA) - static_cast<int>(rankD);
  const ReductionCpuReferenceInstances::Query solutionQ =
      instances->querySolutions(descA->mType, internalTypeCompute,
                                descD->mType, static_cast<int>(rankA),
                                numReduceDim, opReduce, true, false);

  const double alphaD =
      alpha != nullptr ? mirelo::readVal<double>(alpha, typeCompute) : 0.0;
  const double betaD =
      beta != nullptr ? mirelo::readVal<double>(beta, typeCompute) : 0.0;

  // C's lengths and strides in the order in which C's modes occur in A: the
  // order in which the kernels describe the kept modes.
  mireloTensorDescriptor sortedDescC = *descC;
  std::vector<int> sortingIndices;
  if (const mireloStatus_t status = mirelo::getSortingIndices(
          modeA, rankA, modeC, descC->mLengths.size(), sortingIndices);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (const mireloStatus_t status =
          mirelo::applySortingIndices(sortingIndices, sortedDescC.mLengths);
      status != MIRELO_STATUS_SUCCESS)
    return status;
  if (const mireloStatus_t status =
          mirelo::applySortingIndices(sortingIndices, sortedDescC.mStrides);
      status != MIRELO_STATUS_SUCCESS)
    return status;

  if (C != nullptr && C != D)
    copyElements(C, D, *descC);

  const std::vector<int32_t> aModes(modeA, modeA + rankA);
  const std::vector<int32_t> cModes(modeC, modeC + descC->mLengths.size());

  // Untimed runs on the caller's stream; the other settings keep their
  // defaults.
  StreamConfig streamConfig;
  streamConfig.stream_id_ = stream;

  mireloStatus_t status = MIRELO_STATUS_INTERNAL_ERROR;
  for (const auto &[uid, solution] : solutionQ.solutions()) {
    const auto [accepted, time] = (*solution)(
        descA->mLengths, descA->mStrides, aModes, sortedDescC.mLengths,
        sortedDescC.mStrides, cModes, opA, opC, alphaD, betaD, A, D, opReduce,
        streamConfig, nullptr);
    if (accepted) {
      status = time < 0.0f ? MIRELO_STATUS_ZORB_ERROR : MIRELO_STATUS_SUCCESS;
      break;
    }
  }
  return status;
}
