/*
 * Teaches LLVM's YAML I/O to read and write the contraction, permutation and reduction test
 * records: the library's enumerations are spelled by name, the log level as a set of flag names,
 * and the alpha, beta and gamma wrappers exactly like doubles. Each record's mapping visits its
 * keys in one fixed order, so later defaults can be built from keys already read. After a read,
 * the record's validate runs; an empty string accepts it and any other string is the error the
 * YAML reader reports. The permutation and reduction mappings work through local wrapper vectors
 * that are copied back into the record only on a read.
 */
#include "llvm/yaml_parser_config.hpp"

#include "none_type.hpp"

namespace {

// The number of an enumeration value that has no spelling. It is only ever
// written: a file is read through the spellings alone.
LLVM_YAML_STRONG_TYPEDEF(int64_t, UnspelledValue)

// Without a fallback LLVM's writer stops on a value it cannot spell.
template <typename EnumT> void writeUnspelledValue(llvm::yaml::IO &io, EnumT &value) {
  // A read does nothing here, so an unknown spelling stays the error LLVM raises when no case
  // matches; the fallback's input would only return an error anyway.
  if (io.outputting())
    io.enumFallback<UnspelledValue>(value);
}

// Between a record's doubles and the scalar wrappers they are spelled
// through; the wrappers convert to and from double implicitly.
template <typename ToT, typename FromT>
std::vector<ToT> convertValues(const std::vector<FromT> &values) {
  // The range constructor converts each element through the wrapper's implicit conversion; an
  // empty input gives an empty result.
  return std::vector<ToT>(values.begin(), values.end());
}

// "Strides" defaults to "Lengths" with every extent replaced by 0.
std::vector<std::vector<std::vector<size_t>>>
zeroStridesLike(const std::vector<std::vector<std::vector<size_t>>> &lengths) {
  // Keeps the two outer levels and each extent count. For example, lengths {{{2,3},{4}}} give
  // strides {{{0,0},{0}}}.
  std::vector<std::vector<std::vector<size_t>>> strides;
  strides.reserve(lengths.size());
  for (const auto &problem : lengths) {
    std::vector<std::vector<size_t>> tensors;
    tensors.reserve(problem.size());
    for (const auto &extents : problem)
      tensors.emplace_back(extents.size(), 0);
    strides.push_back(std::move(tensors));
  }
  return strides;
}

// "Lengths" may only be left out when both range lists give problems.
template <typename LengthsT>
void mapLengths(llvm::yaml::IO &io, LengthsT &lengths,
                const std::vector<std::vector<size_t>> &ranges,
                const std::vector<std::vector<size_t>> &randomRanges) {
  // Lengths become optional only when both range lists are non-empty. A file with "Ranges" but no
  // "Random Ranges" still has to give "Lengths".
  if (!ranges.empty() && !randomRanges.empty())
    io.mapOptional("Lengths", lengths);
  else
    io.mapRequired("Lengths", lengths);
}

// True only when none of the three problem sources gave anything; each validate checks this first.
template <typename ParamsT> bool hasNoProblems(const ParamsT &params) {
  return params.mProblemLengths.empty() && params.mProblemRanges.empty() &&
         params.mProblemRandRanges.empty();
}

// For example, "Modes" gives "Error: Empty Modes".
std::string emptyMessage(const char *key) { return std::string("Error: Empty ") + key; }

} // namespace

namespace llvm {
namespace yaml {

// Output writes the bare number unquoted. Input always returns a non-empty message, which YAML I/O
// treats as a parse error, so a number is never accepted on a read.
template <> struct ScalarTraits<UnspelledValue> {
  static void output(const UnspelledValue &value, void *, raw_ostream &out) {
    out << value.value;
  }
  static StringRef input(StringRef, void *, UnspelledValue &) {
    return "unknown enumerated scalar";
  }
  static QuotingType mustQuote(StringRef) { return QuotingType::None; }
};

// On a read each case compares the scalar with its name; on a write the case whose value matches
// emits its name.
void ScalarEnumerationTraits<mireloDataType_t>::enumeration(IO &io,
                                                             mireloDataType_t &value) {
  io.enumCase(value, "MIRELO_R_16F", MIRELO_R_16F);
  io.enumCase(value, "MIRELO_R_16BF", MIRELO_R_16BF);
  io.enumCase(value, "MIRELO_R_32F", MIRELO_R_32F);
  io.enumCase(value, "MIRELO_R_64F", MIRELO_R_64F);
  io.enumCase(value, "MIRELO_C_32F", MIRELO_C_32F);
  io.enumCase(value, "MIRELO_C_64F", MIRELO_C_64F);
  // The library's value for an absent tensor, which no enumerator has.
  io.enumCase(value, "NONE_TYPE", mirelo::NONE_TYPE);
  // Must stay after every case, so the number is written only when no name matched.
  writeUnspelledValue(io, value);
}

void ScalarEnumerationTraits<mireloAlgo_t>::enumeration(IO &io, mireloAlgo_t &value) {
  io.enumCase(value, "MIRELO_ALGO_ACTOR_CRITIC", MIRELO_ALGO_ACTOR_CRITIC);
  io.enumCase(value, "MIRELO_ALGO_DEFAULT", MIRELO_ALGO_DEFAULT);
  io.enumCase(value, "MIRELO_ALGO_DEFAULT_PATIENT", MIRELO_ALGO_DEFAULT_PATIENT);
  writeUnspelledValue(io, value);
}

void ScalarEnumerationTraits<mireloOperator_t>::enumeration(IO &io,
                                                             mireloOperator_t &value) {
  io.enumCase(value, "MIRELO_OP_IDENTITY", MIRELO_OP_IDENTITY);
  io.enumCase(value, "MIRELO_OP_SQRT", MIRELO_OP_SQRT);
  io.enumCase(value, "MIRELO_OP_RELU", MIRELO_OP_RELU);
  io.enumCase(value, "MIRELO_OP_CONJ", MIRELO_OP_CONJ);
  io.enumCase(value, "MIRELO_OP_RCP", MIRELO_OP_RCP);
  io.enumCase(value, "MIRELO_OP_SIGMOID", MIRELO_OP_SIGMOID);
  io.enumCase(value, "MIRELO_OP_TANH", MIRELO_OP_TANH);
  io.enumCase(value, "MIRELO_OP_EXP", MIRELO_OP_EXP);
  io.enumCase(value, "MIRELO_OP_LOG", MIRELO_OP_LOG);
  io.enumCase(value, "MIRELO_OP_ABS", MIRELO_OP_ABS);
  io.enumCase(value, "MIRELO_OP_NEG", MIRELO_OP_NEG);
  io.enumCase(value, "MIRELO_OP_SIN", MIRELO_OP_SIN);
  io.enumCase(value, "MIRELO_OP_COS", MIRELO_OP_COS);
  io.enumCase(value, "MIRELO_OP_TAN", MIRELO_OP_TAN);
  io.enumCase(value, "MIRELO_OP_SINH", MIRELO_OP_SINH);
  io.enumCase(value, "MIRELO_OP_COSH", MIRELO_OP_COSH);
  io.enumCase(value, "MIRELO_OP_ASIN", MIRELO_OP_ASIN);
  io.enumCase(value, "MIRELO_OP_ACOS", MIRELO_OP_ACOS);
  io.enumCase(value, "MIRELO_OP_ATAN", MIRELO_OP_ATAN);
  io.enumCase(value, "MIRELO_OP_ASINH", MIRELO_OP_ASINH);
  io.enumCase(value, "MIRELO_OP_ACOSH", MIRELO_OP_ACOSH);
  io.enumCase(value, "MIRELO_OP_ATANH", MIRELO_OP_ATANH);
  io.enumCase(value, "MIRELO_OP_CEIL", MIRELO_OP_CEIL);
  io.enumCase(value, "MIRELO_OP_FLOOR", MIRELO_OP_FLOOR);
  io.enumCase(value, "MIRELO_OP_ADD", MIRELO_OP_ADD);
  io.enumCase(value, "MIRELO_OP_MUL", MIRELO_OP_MUL);
  io.enumCase(value, "MIRELO_OP_MIN", MIRELO_OP_MIN);
  io.enumCase(value, "MIRELO_OP_MAX", MIRELO_OP_MAX);
  io.enumCase(value, "MIRELO_OP_UNKNOWN", MIRELO_OP_UNKNOWN);
  writeUnspelledValue(io, value);
}

void ScalarEnumerationTraits<mireloWorksizePreference_t>::enumeration(
    IO &io, mireloWorksizePreference_t &value) {
  io.enumCase(value, "MIRELO_WORKSPACE_MIN", MIRELO_WORKSPACE_MIN);
  io.enumCase(value, "MIRELO_WORKSPACE_DEFAULT", MIRELO_WORKSPACE_DEFAULT);
  io.enumCase(value, "MIRELO_WORKSPACE_MAX", MIRELO_WORKSPACE_MAX);
  writeUnspelledValue(io, value);
}

void ScalarEnumerationTraits<mireloMemoryLayout_t>::enumeration(
    IO &io, mireloMemoryLayout_t &value) {
  io.enumCase(value, "MIRELO_MEMORY_LAYOUT_DEFAULT", MIRELO_MEMORY_LAYOUT_DEFAULT);
  io.enumCase(value, "MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR",
              MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR);
  io.enumCase(value, "MIRELO_MEMORY_LAYOUT_ROW_MAJOR", MIRELO_MEMORY_LAYOUT_ROW_MAJOR);
  writeUnspelledValue(io, value);
}

// No fallback is given here, so only the listed flag names are read and written.
void ScalarBitSetTraits<mireloLogLevel_t>::bitset(IO &io, mireloLogLevel_t &mask) {
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_OFF", MIRELO_LOG_LEVEL_OFF);
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_ERROR", MIRELO_LOG_LEVEL_ERROR);
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_PERF_TRACE", MIRELO_LOG_LEVEL_PERF_TRACE);
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_PERF_HINT", MIRELO_LOG_LEVEL_PERF_HINT);
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_HEURISTICS_TRACE",
                MIRELO_LOG_LEVEL_HEURISTICS_TRACE);
  io.bitSetCase(mask, "MIRELO_LOG_LEVEL_API_TRACE", MIRELO_LOG_LEVEL_API_TRACE);
}

// Defines the three out-of-line members of a wrapper's scalar traits by forwarding to double on
// the wrapped value, so spelling, parse errors and quoting are exactly those of a double.
#define MIRELO_FORWARD_SCALAR_TO_DOUBLE(WrapperT)                                \
  void ScalarTraits<WrapperT>::output(const WrapperT &value, void *context,      \
                                      raw_ostream &out) {                        \
    ScalarTraits<double>::output(value.value, context, out);                     \
  }                                                                              \
  StringRef ScalarTraits<WrapperT>::input(StringRef scalar, void *context,       \
                                          WrapperT &value) {                     \
    return ScalarTraits<double>::input(scalar, context, value.value);            \
  }                                                                              \
  QuotingType ScalarTraits<WrapperT>::mustQuote(StringRef scalar) {              \
    return ScalarTraits<double>::mustQuote(scalar);                              \
  }

MIRELO_FORWARD_SCALAR_TO_DOUBLE(AlphaT)
MIRELO_FORWARD_SCALAR_TO_DOUBLE(BetaT)
MIRELO_FORWARD_SCALAR_TO_DOUBLE(GammaT)

#undef MIRELO_FORWARD_SCALAR_TO_DOUBLE

// The key order below is the order of the written file and the order in
// which a read processes the keys, so a default is built from keys already
// read.

void MappingTraits<mirelo::ContractionTestParams>::mapping(
    IO &io, mirelo::ContractionTestParams &params) {
  // All five keys above "Alphas" must be present on a read; a missing one is an error from YAML
  // I/O.
  io.mapRequired("Log Level", params.mLogLevelMask);
  io.mapRequired("Tensor Data Types", params.mDataTypes);
  io.mapRequired("Algorithm Types", params.mAlgorithms);
  io.mapRequired("Operators", params.mOperators);
  io.mapRequired("Worksize Prefs", params.mWorkSizePrefs);
  io.mapOptional("Alphas", params.mAlphas);
  // The default has one {0.0} per alpha already read; two alphas give {{0.0},{0.0}}. On a write,
  // YAML I/O leaves the key out when the value equals this default.
  io.mapOptional("Betas", params.mBetas,
                 std::vector<std::vector<double>>(params.mAlphas.size(),
                                                  std::vector<double>{0.0}));
  io.mapOptional("Ranges", params.mProblemRanges);
  io.mapOptional("Random Ranges", params.mProblemRandRanges);
  // Has to come after both range keys, since whether "Lengths" is required depends on them.
  mapLengths(io, params.mProblemLengths, params.mProblemRanges,
             params.mProblemRandRanges);
  io.mapRequired("Modes", params.mProblemModes);
  // Built from the lengths just read; reordering these keys would build it from empty lengths.
  io.mapOptional("Strides", params.mProblemStrides,
                 zeroStridesLike(params.mProblemLengths));
  io.mapOptional("Memory Layout", params.mMemoryLayouts);
}

std::string MappingTraits<mirelo::ContractionTestParams>::validate(
    IO &, mirelo::ContractionTestParams &params) {
  // Checks run in order and the first failure's message is returned.
  if (hasNoProblems(params))
    return emptyMessage("Lengths");
  if (params.mProblemModes.empty())
    return emptyMessage("Modes");
  if (params.mAlphas.empty())
    return emptyMessage("Alphas");
  // Each alpha needs one or two numbers; an empty list or three numbers is rejected.
  for (const auto &alpha : params.mAlphas) {
    // One number, or two for a complex value.
    if (alpha.empty() || alpha.size() > 2)
      return "Error: invalid Alpha";
  }
  // An empty beta list is accepted; otherwise it needs exactly one entry per alpha.
  if (!params.mBetas.empty() && params.mBetas.size() != params.mAlphas.size())
    return "Error: Alphas and betas must have same size";
  // Problems given by ranges alone have no first "Lengths" entry to compare
  // with; the shape rules then have nothing to check.
  if (params.mProblemLengths.empty())
    return "";
  const auto &firstLengths = params.mProblemLengths.front();
  // The stride count of the first entry is compared only when there are at least two stride
  // entries.
  if (params.mProblemStrides.size() >= 2 &&
      params.mProblemStrides.front().size() != firstLengths.size())
    return "Error: Problem strides and lengths must have same size";
  // Safe to take the front, because an empty mode list was rejected above.
  if (params.mProblemModes.front().size() != firstLengths.size())
    return "Error: Problem modes and lengths must have same size";
  return "";
}

void MappingTraits<mirelo::PermutationTestParams>::mapping(
    IO &io, mirelo::PermutationTestParams &params) {
  // Filled from the record so that a write emits its current values; on a read the mapping
  // overwrites them.
  std::vector<AlphaT> alphas = convertValues<AlphaT>(params.mAlphas);
  std::vector<BetaT> betas = convertValues<BetaT>(params.mBetas);
  std::vector<GammaT> gammas = convertValues<GammaT>(params.mGammas);

  io.mapRequired("Log Level", params.mLogLevelMask);
  io.mapRequired("Tensor Data Types", params.mDataTypes);
  io.mapRequired("Alphas", alphas);
  // One zero per alpha read just above; YAML I/O leaves the key out of a written file when it
  // equals this default. "Gammas" below follows the same rule.
  io.mapOptional("Betas", betas, std::vector<BetaT>(alphas.size(), BetaT(0.0)));
  io.mapOptional("Gammas", gammas, std::vector<GammaT>(alphas.size(), GammaT(0.0)));
  io.mapOptional("Ranges", params.mProblemRanges);
  io.mapOptional("Random Ranges", params.mProblemRandRanges);
  mapLengths(io, params.mProblemLengths, params.mProblemRanges,
             params.mProblemRandRanges);
  io.mapRequired("Permuted Dims", params.mPermutedDims);
  io.mapRequired("Operators", params.mOperators);
  io.mapOptional("Memory Layout", params.mMemoryLayouts);

  // Only a read copies the parsed wrappers back; a write leaves the record unchanged.
  if (!io.outputting()) {
    params.mAlphas = convertValues<double>(alphas);
    params.mBetas = convertValues<double>(betas);
    params.mGammas = convertValues<double>(gammas);
  }
}

std::string MappingTraits<mirelo::PermutationTestParams>::validate(
    IO &, mirelo::PermutationTestParams &params) {
  // Betas and Gammas are only empty here when the file gave an explicit empty list or there were
  // no alphas, since the defaults have one entry per alpha.
  if (hasNoProblems(params))
    return emptyMessage("Lengths");
  if (params.mAlphas.empty())
    return emptyMessage("Alphas");
  if (params.mBetas.empty())
    return emptyMessage("Betas");
  if (params.mGammas.empty())
    return emptyMessage("Gammas");
  if (params.mPermutedDims.empty())
    return emptyMessage("Permuted Dims");
  if (params.mOperators.empty())
    return emptyMessage("Operators");
  return "";
}

void MappingTraits<mirelo::ReductionTestParams>::mapping(
    IO &io, mirelo::ReductionTestParams &params) {
  // Unlike the permutation record, "Betas" is required here and has no default.
  std::vector<AlphaT> alphas = convertValues<AlphaT>(params.mAlphas);
  std::vector<BetaT> betas = convertValues<BetaT>(params.mBetas);

  io.mapRequired("Log Level", params.mLogLevelMask);
  io.mapRequired("Tensor Data Types", params.mDataTypes);
  io.mapRequired("Alphas", alphas);
  io.mapRequired("Betas", betas);
  io.mapOptional("Ranges", params.mProblemRanges);
  io.mapOptional("Random Ranges", params.mProblemRandRanges);
  mapLengths(io, params.mProblemLengths, params.mProblemRanges,
             params.mProblemRandRanges);
  io.mapRequired("Output Dims", params.mOutputDims);
  io.mapRequired("Operators", params.mOperators);
  io.mapOptional("Memory Layout", params.mMemoryLayouts);

  // As with the permutation record, values reach the record only on a read.
  if (!io.outputting()) {
    params.mAlphas = convertValues<double>(alphas);
    params.mBetas = convertValues<double>(betas);
  }
}

// Each required list must be non-empty; the first empty one names the error.
std::string MappingTraits<mirelo::ReductionTestParams>::validate(
    IO &, mirelo::ReductionTestParams &params) {
  if (hasNoProblems(params))
    return emptyMessage("Lengths");
  if (params.mAlphas.empty())
    return emptyMessage("Alphas");
  if (params.mBetas.empty())
    return emptyMessage("Betas");
  if (params.mOutputDims.empty())
    return emptyMessage("Output Dims");
  if (params.mOperators.empty())
    return emptyMessage("Operators");
  return "";
}

} // namespace yaml
} // namespace llvm
