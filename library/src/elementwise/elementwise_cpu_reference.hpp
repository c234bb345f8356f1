// Host references of the library's elementwise operations: a permutation and
// binary and trinary elementwise combinations, computed on host memory by
// the registered reference solutions.
//
//   permutation: B[i] = alpha * opA(A[i])
//   binary:      D[i] = opAC(alpha * opA(A[i]), gamma * opC(C[i]))
//   trinary:     D[i] = opABC(opAB(alpha * opA(A[i]), beta * opB(B[i])),
//                             gamma * opC(C[i]))
//
// i runs over the output's elements; each input element is the one whose
// modes carry the same indices (an input lacking an output mode is
// broadcast along it). An input without modes is a scalar: its first
// element is read for every output element, and its mode array, never
// read, may be null. Scalars are read in the compute type of `typeScalar`;
// a null scalar counts as 0. `stream` is accepted and ignored: the work is
// finished on the calling thread before the call returns.
//
// Returns MIRELO_STATUS_SUCCESS once a solution has written every output
// element. Returns MIRELO_STATUS_INVALID_VALUE, with the output untouched, for
// a null descriptor, a null mode array of a tensor with modes, a null data
// pointer of a problem with elements, a scalar type other than half, bfloat16,
// single or double precision, a binary operator other than ADD, MUL, MAX or
// MIN, an input whose extent along a mode it shares with the output differs
// from the output's (or an input without elements for an output with elements),
// and extents, element counts, strides or offsets beyond 32-bit signed indices,
// also where the output is empty. Returns MIRELO_STATUS_INTERNAL_ERROR, with
// the output untouched, when no reference solution takes the problem: output
// ranks outside 2 to 6 (an output without modes included), tensors not all of
// one type among half, bfloat16, single and double precision, or strides whose
// count differs from the tensor's modes.
#ifndef MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_HPP
#define MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_HPP

#include <cstdint>

#include "data_types.hpp"
#include "mirelo_types.h"
#include "nuv_runtime_types.h"

mireloStatus_t mireloElementwisePermuteReference(const void *alpha, const void *A,
                                                 mireloTensorDescriptor *descA,
                                                 const int32_t *modeA, mireloOperator_t opA,
                                                 void *B, mireloTensorDescriptor *descB,
                                                 const int32_t *modeB,
                                                 mireloDataType_t typeScalar,
                                                 nuvStream_t stream);

mireloStatus_t mireloElementwiseBinaryOpReference(
    const void *alpha, const void *A, mireloTensorDescriptor *descA, const int32_t *modeA,
    mireloOperator_t opA, const void *gamma, const void *C, mireloTensorDescriptor *descC,
    const int32_t *modeC, mireloOperator_t opC, void *D, mireloTensorDescriptor *descD,
    const int32_t *modeD, mireloOperator_t opAC, mireloDataType_t typeScalar,
    nuvStream_t stream);

mireloStatus_t mireloElementwiseTrinaryOpReference(
    const void *alpha, const void *A, mireloTensorDescriptor *descA, const int32_t *modeA,
    mireloOperator_t opA, const void *beta, const void *B, mireloTensorDescriptor *descB,
    const int32_t *modeB, mireloOperator_t opB, const void *gamma, const void *C,
    mireloTensorDescriptor *descC, const int32_t *modeC, mireloOperator_t opC, void *D,
    mireloTensorDescriptor *descD, const int32_t *modeD, mireloOperator_t opAB,
    mireloOperator_t opABC, mireloDataType_t typeScalar, nuvStream_t stream);

#endif // MIRELO_ELEMENTWISE_ELEMENTWISE_CPU_REFERENCE_HPP
