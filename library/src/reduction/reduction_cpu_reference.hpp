// The host reference of the library's reduction.
#ifndef MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_HPP
#define MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_HPP

#include <cstdint>

#include "mirelo_types.h"
#include "nuv_runtime_types.h"

// D = alpha * reduce(opA(A)) + beta * opC(C), reduced with opReduce over
// every mode of A that the output lacks, computed on the host before the
// call returns. alpha and beta are read in the form typeCompute names; a null
// scalar counts as 0.
//
// When A and D have the same number of modes nothing is reduced, and the
// call is the elementwise binary reference's D = alpha * opA(A) +
// beta * opC(C).
//
// Otherwise D takes C's layout: D's descriptor must describe the same
// element type, lengths and strides as C's, C is copied into D first (unless
// C is null or is D, when D's own content stands for C), and C may be null.
// Answers MIRELO_STATUS_INVALID_VALUE, with D untouched, for a null
// descriptor, tensor or label array that is needed; a label of C missing
// from A; a label repeated in A or in C; C and D of different element types,
// numbers of modes, lengths or strides; a strides list whose length differs
// from its lengths list (an empty one for A means packed strides); a length
// or stride, given or packed, beyond the kernels' 32-bit index type; and
// output strides that send two elements of C to one place. Answers
// MIRELO_STATUS_INTERNAL_ERROR when no reference solution serves the element
// types, ranks and reduce operator.
//
// Throws std::runtime_error("Invalid lengths parameters!") when a length of
// C differs from A's length of the same mode; D then holds the copy of C.
// Allocation failures propagate as std::bad_alloc.
mireloStatus_t mireloReductionReference(
    const void *alpha, const void *A, const mireloTensorDescriptor_t descA,
    const int32_t *modeA, mireloOperator_t opA, const void *beta, const void *C,
    const mireloTensorDescriptor_t descC, const int32_t *modeC,
    mireloOperator_t opC, void *D, const mireloTensorDescriptor_t descD,
    const int32_t *modeD, mireloOperator_t opReduce,
    mireloComputeDescriptor_t typeCompute, nuvStream_t stream);

#endif // MIRELO_REDUCTION_REDUCTION_CPU_REFERENCE_HPP
