// How the test-parameter records are spelled in YAML: the record mappings
// with their validation, the enumeration and log-level spellings, which
// lists are written in flow style, and the scalar wrappers of alpha, beta
// and gamma values.
#ifndef MIRELO_TEST_YAML_PARSER_CONFIG_HPP
#define MIRELO_TEST_YAML_PARSER_CONFIG_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "llvm/Support/YAMLTraits.h"

#include "01_contraction/contraction_test_params.hpp"
#include "02_elementwise/elementwise_test_params.hpp"
#include "03_reduction/reduction_test_params.hpp"
#include "common.hpp"
#include "mirelo_types.h"

// Distinct types for the lists of alphas, betas and gammas, so that each
// list could be spelled apart; they read and write exactly as double.
LLVM_YAML_STRONG_TYPEDEF(double, AlphaT)
LLVM_YAML_STRONG_TYPEDEF(double, BetaT)
LLVM_YAML_STRONG_TYPEDEF(double, GammaT)

// Lists written one bracketed line each. Lists of fundamental types
// (double, size_t, int32_t) are flow lists by LLVM's own default.
LLVM_YAML_IS_FLOW_SEQUENCE_VECTOR(mireloDataType_t)
LLVM_YAML_IS_FLOW_SEQUENCE_VECTOR(std::vector<size_t>)
LLVM_YAML_IS_FLOW_SEQUENCE_VECTOR(std::vector<int32_t>)
// An operator list sits inside the block list "Operators". LLVM's writer
// flattens a block list nested in a block list, and the file would no
// longer read back; a flow list reads back the same.
LLVM_YAML_IS_FLOW_SEQUENCE_VECTOR(mireloOperator_t)

// Lists written one item per line.
LLVM_YAML_IS_SEQUENCE_VECTOR(std::vector<mireloDataType_t>)
LLVM_YAML_IS_SEQUENCE_VECTOR(mireloAlgo_t)
LLVM_YAML_IS_SEQUENCE_VECTOR(std::vector<mireloOperator_t>)
LLVM_YAML_IS_SEQUENCE_VECTOR(mireloWorksizePreference_t)
LLVM_YAML_IS_SEQUENCE_VECTOR(mireloMemoryLayout_t)
LLVM_YAML_IS_SEQUENCE_VECTOR(std::vector<double>)
LLVM_YAML_IS_SEQUENCE_VECTOR(AlphaT)
LLVM_YAML_IS_SEQUENCE_VECTOR(BetaT)
LLVM_YAML_IS_SEQUENCE_VECTOR(GammaT)
LLVM_YAML_IS_SEQUENCE_VECTOR(std::vector<std::vector<size_t>>)
LLVM_YAML_IS_SEQUENCE_VECTOR(std::vector<std::vector<int32_t>>)

namespace llvm {
namespace yaml {

// The enumerations accept only the listed spellings on reading. A value
// without a spelling is written as its number, which a reader rejects.
template <> struct ScalarEnumerationTraits<mireloDataType_t> {
  static void enumeration(IO &io, mireloDataType_t &value);
};
template <> struct ScalarEnumerationTraits<mireloAlgo_t> {
  static void enumeration(IO &io, mireloAlgo_t &value);
};
template <> struct ScalarEnumerationTraits<mireloOperator_t> {
  static void enumeration(IO &io, mireloOperator_t &value);
};
template <> struct ScalarEnumerationTraits<mireloWorksizePreference_t> {
  static void enumeration(IO &io, mireloWorksizePreference_t &value);
};
template <> struct ScalarEnumerationTraits<mireloMemoryLayout_t> {
  static void enumeration(IO &io, mireloMemoryLayout_t &value);
};

template <> struct ScalarBitSetTraits<mireloLogLevel_t> {
  static void bitset(IO &io, mireloLogLevel_t &mask);
};

template <> struct ScalarTraits<AlphaT> {
  static void output(const AlphaT &value, void *context, raw_ostream &out);
  static StringRef input(StringRef scalar, void *context, AlphaT &value);
  static QuotingType mustQuote(StringRef scalar);
};
template <> struct ScalarTraits<BetaT> {
  static void output(const BetaT &value, void *context, raw_ostream &out);
  static StringRef input(StringRef scalar, void *context, BetaT &value);
  static QuotingType mustQuote(StringRef scalar);
};
template <> struct ScalarTraits<GammaT> {
  static void output(const GammaT &value, void *context, raw_ostream &out);
  static StringRef input(StringRef scalar, void *context, GammaT &value);
  static QuotingType mustQuote(StringRef scalar);
};

// `validate` answers the message of the first rule the record breaks, or an
// empty text for a valid record.
template <> struct MappingTraits<mirelo::ContractionTestParams> {
  static void mapping(IO &io, mirelo::ContractionTestParams &params);
  static std::string validate(IO &io, mirelo::ContractionTestParams &params);
};
template <> struct MappingTraits<mirelo::PermutationTestParams> {
  static void mapping(IO &io, mirelo::PermutationTestParams &params);
  static std::string validate(IO &io, mirelo::PermutationTestParams &params);
};
template <> struct MappingTraits<mirelo::ReductionTestParams> {
  static void mapping(IO &io, mirelo::ReductionTestParams &params);
  static std::string validate(IO &io, mirelo::ReductionTestParams &params);
};

} // namespace yaml
} // namespace llvm

#endif // MIRELO_TEST_YAML_PARSER_CONFIG_HPP
