// Keys under which the plan cache files its lines.
//
// Both keys are inline so that the library and every program that carries
// this header compute them bit for bit alike. They are pure functions of the
// values in an operation-descriptor record, in the tensor descriptors it
// points to and in the cache name: no address, time or counter enters.
//
// Every value enters the hash as an unsigned 64-bit integer: unsigned 32-bit
// fields and enumerations zero-extended, signed 32-bit values (mode labels,
// the contraction id) sign-extended, sizes unchanged. A list is folded
// element by element and its own length never enters; the only sizes in a
// key are the two the full key appends for tensor E.
#ifndef MIRELO_LIBRARY_PLAN_CACHE_KEY_HPP
#define MIRELO_LIBRARY_PLAN_CACHE_KEY_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "data_types.hpp"
#include "hash.hpp"

namespace mirelo {
namespace detail {

/// Appends the lengths of \p desc to \p out; an absent tensor adds nothing.
inline void appendTensor(std::vector<size_t>& out, const mireloTensorDescriptor* desc) {
  if (desc != nullptr)
    out.insert(out.end(), desc->mLengths.begin(), desc->mLengths.end());
}

/// Appends the strides of \p desc to \p out; an absent tensor adds nothing.
inline void appendStrides(std::vector<size_t>& out, const mireloTensorDescriptor* desc) {
  if (desc != nullptr)
    out.insert(out.end(), desc->mStrides.begin(), desc->mStrides.end());
}

/// Widens a mode label with its sign, so that -1 enters as all ones.
inline size_t widenLabel(int32_t label) {
  return static_cast<size_t>(static_cast<int64_t>(label));
}

} // namespace detail

/// The key of earlier versions of the library. It sees tensors A to D only,
/// and no operator or alignment; existing cache files hold lines under it,
/// so its formula must never change.
///
/// \p desc must point to a valid record; any of its tensor pointers may be
/// null.
inline size_t legacyPlanCacheKey(const mireloOperationDescriptor* desc) {
  assert(desc != nullptr && "a plan-cache key needs an operation descriptor");
  auto typeOf = [](const mireloTensorDescriptor* tensor) {
    return tensor != nullptr ? tensor->mType : NONE_TYPE;
  };

  std::vector<size_t> arrLSM;
  for (const mireloTensorDescriptor* tensor : {desc->mDescA, desc->mDescB, desc->mDescC, desc->mDescD})
    detail::appendTensor(arrLSM, tensor);
  for (const mireloTensorDescriptor* tensor : {desc->mDescA, desc->mDescB, desc->mDescC, desc->mDescD})
    detail::appendStrides(arrLSM, tensor);
  // Mode lists count even when their tensor is absent: a label left in an
  // unused slot is part of what the caller described.
  for (const std::vector<int32_t>* modes : {&desc->mModeA, &desc->mModeB, &desc->mModeC, &desc->mModeD})
    for (int32_t label : *modes)
      arrLSM.push_back(detail::widenLabel(label));

  return Hash{}(desc->mTag, typeOf(desc->mDescA), typeOf(desc->mDescB), typeOf(desc->mDescC),
                typeOf(desc->mDescD), desc->mDescCompute, desc->mOperationType,
                desc->mContractionOpId, arrLSM);
}

/// The key of \p desc for the backend \p cacheName: the legacy key folded
/// together with everything the legacy key leaves out (the six operators,
/// the alignment of every tensor, tensor E with its modes) and the name, so
/// that plans of different backends never share a line.
inline size_t fullPlanCacheKey(const mireloOperationDescriptor* desc, const std::string& cacheName) {
  assert(desc != nullptr && "a plan-cache key needs an operation descriptor");
  std::vector<size_t> rest;
  auto add = [&rest](auto value) {
    using Value = decltype(value);
    if constexpr (std::is_enum_v<Value>)
      rest.push_back(static_cast<size_t>(static_cast<std::underlying_type_t<Value>>(value)));
    else if constexpr (std::is_signed_v<Value>)
      rest.push_back(static_cast<size_t>(static_cast<int64_t>(value)));
    else
      rest.push_back(static_cast<size_t>(value));
  };

  for (mireloOperator_t op : {desc->mOpA, desc->mOpB, desc->mOpC, desc->mOpD, desc->mOpAC, desc->mOpABC})
    add(op);
  for (const mireloTensorDescriptor* tensor :
       {desc->mDescA, desc->mDescB, desc->mDescC, desc->mDescD, desc->mDescE})
    add(tensor != nullptr ? tensor->mAlignmentRequirement : uint32_t{0});

  // E's lists carry their sizes, unlike those of A to D, so that moving an
  // extent between E's lengths and strides changes the key.
  const mireloTensorDescriptor* descE = desc->mDescE;
  add(descE != nullptr ? descE->mType : NONE_TYPE);
  add(descE != nullptr ? descE->mLengths.size() : size_t{0});
  detail::appendTensor(rest, descE);
  detail::appendStrides(rest, descE);
  add(desc->mModeE.size());
  for (int32_t label : desc->mModeE)
    add(label);

  return Hash{}(Hash{}(cacheName), legacyPlanCacheKey(desc), rest);
}

} // namespace mirelo

#endif // MIRELO_LIBRARY_PLAN_CACHE_KEY_HPP
