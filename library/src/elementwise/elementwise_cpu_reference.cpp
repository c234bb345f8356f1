#include "library/src/elementwise/elementwise_cpu_reference.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "data_types_impl.hpp"
#include "mirelo_options.hpp"
#include "zorb/stream_config.hpp"

#include "library/src/elementwise/elementwise_cpu_reference_instances.hpp"
#include "library/src/elementwise/elementwise_problem_check.hpp"
#include "library/src/elementwise/elementwise_types.hpp"

namespace {

using mirelo::ElementwiseExecutionSpaceType_t;

// One tensor of a call as the caller handed it.
template <typename Data> struct TensorOperand {
  Data *data;
  const mireloTensorDescriptor *desc;
  const int32_t *modes;
};
using Operand = TensorOperand<const void>;
using OutputOperand = TensorOperand<void>;

// Everything the reference needs of one call, in the order of the solution
// lists: inputs in input order, scalars one per input.
struct ElementwiseCall {
  std::vector<const void *> scalars;
  std::vector<Operand> inputs;
  OutputOperand output;
  std::vector<mireloOperator_t> queryOperators;
  std::vector<mireloOperator_t> kernelOperators; // Binary ones first, outermost first.
  std::vector<mireloOperator_t> binaryOperators;
  mireloDataType_t typeScalar;
};

// Scalars are read by the compute type of typeScalar, which only the real
// floating-point types have in a form readVal<double> reads; any other
// type would silently turn every scalar into 0.
bool isReadableScalarType(mireloDataType_t type) {
  return type == MIRELO_R_16F || type == MIRELO_R_16BF || type == MIRELO_R_32F ||
         type == MIRELO_R_64F;
}

// A tensor is described by its descriptor and one label per mode. A tensor
// without modes needs no labels, so its mode array is never read and may be
// null: as an input it is a scalar, its first element read for every output
// element; as an output no solution takes it.
template <typename Data> bool isDescribed(const TensorOperand<Data> &operand) {
  return operand.desc != nullptr &&
         (operand.modes != nullptr || operand.desc->mLengths.empty());
}

template <typename Data> std::vector<int> modesOf(const TensorOperand<Data> &operand) {
  if (operand.desc->mLengths.empty())
    return {};
  return std::vector<int>(operand.modes, operand.modes + operand.desc->mLengths.size());
}

bool hasElements(const mireloTensorDescriptor &desc) {
  return std::find(desc.mLengths.begin(), desc.mLengths.end(), size_t(0)) ==
         desc.mLengths.end();
}

mireloStatus_t runReference(const ElementwiseCall &call) {
  // Refuse what no solution could run safely before anything is built, so
  // that the output stays untouched.
  if (!isDescribed(call.output) ||
      !std::all_of(call.inputs.begin(), call.inputs.end(), isDescribed<const void>))
    return MIRELO_STATUS_INVALID_VALUE;
  if (!isReadableScalarType(call.typeScalar) ||
      !std::all_of(call.binaryOperators.begin(), call.binaryOperators.end(),
                   mirelo::isBinaryOperator))
    return MIRELO_STATUS_INVALID_VALUE;

  std::vector<std::vector<size_t>> inLengths, inStrides;
  std::vector<std::vector<int>> inModes;
  std::vector<mireloDataType_t> inTypes;
  std::vector<const void *> inBuffers;
  for (const Operand &input : call.inputs) {
    inLengths.push_back(input.desc->mLengths);
    inStrides.push_back(input.desc->mStrides);
    inModes.push_back(modesOf(input));
    inTypes.push_back(input.desc->mType);
    inBuffers.push_back(input.data);
  }
  const mireloTensorDescriptor &outDesc = *call.output.desc;
  const std::vector<std::vector<size_t>> outLengths{outDesc.mLengths};
  const std::vector<std::vector<size_t>> outStrides{outDesc.mStrides};
  const std::vector<std::vector<int>> outModes{modesOf(call.output)};
  const std::vector<void *> outBuffers{call.output.data};

  // A malformed shape is left to the solutions, which cannot take it.
  const bool isColMajorStrides = mirelo::MireloOptions::instance()->isColMajorStrides();
  if (mirelo::checkElementwiseProblem(inLengths, inStrides, inModes, outLengths[0],
                                      outStrides[0], outModes[0], call.inputs.size(),
                                      isColMajorStrides) ==
      mirelo::ElementwiseProblemCheck::Unaddressable)
    return MIRELO_STATUS_INVALID_VALUE;
  if (hasElements(outDesc) &&
      (call.output.data == nullptr ||
       std::find(inBuffers.begin(), inBuffers.end(), nullptr) != inBuffers.end()))
    return MIRELO_STATUS_INVALID_VALUE;

  const auto &instances = mirelo::LazySingleton<mirelo::ElementwiseCpuReferenceInstances>::instance();

  const mireloComputeDescriptor_t scalarType = mirelo::convertToComputeType(call.typeScalar);
  std::vector<double> scalarValues;
  for (const void *scalar : call.scalars)
    scalarValues.push_back(scalar != nullptr ? mirelo::readVal<double>(scalar, scalarType) : 0.0);

  const std::vector<mirelo::ElementwiseSolution *> refCandidates = instances->query(
      scalarValues, call.inputs.front().desc->mLengths, inTypes, {outDesc.mType}, inModes,
      outModes, call.queryOperators, ElementwiseExecutionSpaceType_t::HOST);

  for (const mirelo::ElementwiseSolution *candidate : refCandidates) {
    const mirelo::ElementwiseArgs args =
        candidate->makeArgs(scalarValues, inLengths, inStrides, inModes, outLengths, outStrides,
                            outModes, call.kernelOperators, inBuffers, outBuffers);
    if (args.mValid) {
      candidate->run(args, StreamConfig{});
      return MIRELO_STATUS_SUCCESS;
    }
  }
  return MIRELO_STATUS_INTERNAL_ERROR;
}

} // namespace

mireloStatus_t mireloElementwisePermuteReference(const void *alpha, const void *A,
                                                 mireloTensorDescriptor *descA,
                                                 const int32_t *modeA, mireloOperator_t opA,
                                                 void *B, mireloTensorDescriptor *descB,
                                                 const int32_t *modeB,
                                                 mireloDataType_t typeScalar,
                                                 nuvStream_t /*stream*/) {
  return runReference({/*scalars=*/{alpha},
                       /*inputs=*/{{A, descA, modeA}},
                       /*output=*/{B, descB, modeB},
                       /*queryOperators=*/{opA, MIRELO_OP_IDENTITY},
                       /*kernelOperators=*/{opA},
                       /*binaryOperators=*/{},
                       typeScalar});
}

mireloStatus_t mireloElementwiseBinaryOpReference(
    const void *alpha, const void *A, mireloTensorDescriptor *descA, const int32_t *modeA,
    mireloOperator_t opA, const void *gamma, const void *C, mireloTensorDescriptor *descC,
    const int32_t *modeC, mireloOperator_t opC, void *D, mireloTensorDescriptor *descD,
    const int32_t *modeD, mireloOperator_t opAC, mireloDataType_t typeScalar,
    nuvStream_t /*stream*/) {
  return runReference({/*scalars=*/{alpha, gamma},
                       /*inputs=*/{{A, descA, modeA}, {C, descC, modeC}},
                       /*output=*/{D, descD, modeD},
                       /*queryOperators=*/{opA, opC},
                       /*kernelOperators=*/{opAC, opA, opC},
                       /*binaryOperators=*/{opAC},
                       typeScalar});
}

mireloStatus_t mireloElementwiseTrinaryOpReference(
    const void *alpha, const void *A, mireloTensorDescriptor *descA, const int32_t *modeA,
    mireloOperator_t opA, const void *beta, const void *B, mireloTensorDescriptor *descB,
    const int32_t *modeB, mireloOperator_t opB, const void *gamma, const void *C,
    mireloTensorDescriptor *descC, const int32_t *modeC, mireloOperator_t opC, void *D,
    mireloTensorDescriptor *descD, const int32_t *modeD, mireloOperator_t opAB,
    mireloOperator_t opABC, mireloDataType_t typeScalar, nuvStream_t /*stream*/) {
  return runReference({/*scalars=*/{alpha, beta, gamma},
                       /*inputs=*/{{A, descA, modeA}, {B, descB, modeB}, {C, descC, modeC}},
                       /*output=*/{D, descD, modeD},
                       /*queryOperators=*/{opABC, opAB, opA, opB, opC},
                       /*kernelOperators=*/{opABC, opAB, opA, opB, opC},
                       /*binaryOperators=*/{opAB, opABC},
                       typeScalar});
}
