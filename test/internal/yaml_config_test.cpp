// Reading, validating and writing of the YAML test-parameter records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fifo_guard.hpp"
#include "file_size_limit.hpp"
#include "llvm/yaml_parser_impl.hpp"
#include "replaced_file_mode.hpp"
#include "scratch_directory.hpp"

namespace {

using mirelo::ContractionTestParams;
using mirelo::PermutationTestParams;
using mirelo::ReductionTestParams;
using mirelo::YamlConfigLoader;

// Made with a cast; the round trip below expects it to be written and read as NONE_TYPE.
const mireloDataType_t kNoneType = static_cast<mireloDataType_t>(31);

// Two programs run these tests, and CTest may run them side by side: the
// process id keeps their files apart.
std::string tempPath(const std::string &name) {
  // `name` is appended as given, so it may carry a subdirectory, as the write test below does with
  // "no_such_directory/record.yaml".
  return testing::TempDir() + "yaml_config_test_" + std::to_string(getpid()) + "_" + name;
}

std::string readText(const std::string &path) {
  // A path that cannot be opened reads as an empty string, not as an error.
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void writeText(const std::string &path, const std::string &text) {
  // Truncation drops any older and longer content, and binary mode writes the bytes with no
  // newline translation.
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
}

// A file in googletest's scratch directory, removed when the test is done
// with it, also after a failed assertion has left the test early.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &name) : mPath(tempPath(name)) {}
  // The result of remove is ignored, so a file that was never created is no problem.
  ~ScratchFile() { std::remove(mPath.c_str()); }
  // Copying is deleted so that two objects never remove the same path.
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  const std::string &path() const { return mPath; }

private:
  std::string mPath;
};

// What one loader call printed, beside its result.
template <typename T> struct Outcome {
  // The loader's return value, beside the standard output and standard error it produced.
  T result;
  std::string out;
  std::string err;
};

// Both streams are captured before the call and collected after it, so everything the call prints
// goes into the Outcome and not into the test log; captures cannot be nested.
template <typename T> Outcome<T> captured(const std::function<T()> &call) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  T result = call();
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {std::move(result), std::move(out), std::move(err)};
}

template <typename ConfigT>
Outcome<std::optional<ConfigT>> loadString(const std::string &text) {
  // The lambda holds `text` by reference, which is sound because captured runs it before
  // returning.
  return captured<std::optional<ConfigT>>(
      [&] { return YamlConfigLoader<ConfigT>::loadFromString(text); });
}

template <typename ConfigT>
Outcome<std::optional<ConfigT>> loadFile(const std::string &path) {
  return captured<std::optional<ConfigT>>(
      [&] { return YamlConfigLoader<ConfigT>::loadFromFile(path); });
}

template <typename ConfigT>
Outcome<bool> store(const std::string &path, const ConfigT &config) {
  // storeToFile reports success as a bool and prints its messages; both come back together.
  return captured<bool>([&] { return YamlConfigLoader<ConfigT>::storeToFile(path, config); });
}

// The text storeToFile writes for `record`.
template <typename ConfigT> std::string storedText(const ScratchFile &file, const ConfigT &record) {
  // A failed store is a non-fatal expectation, so the caller still compares whatever the file now
  // holds.
  Outcome<bool> stored = store(file.path(), record);
  EXPECT_TRUE(stored.result) << stored.err;
  return readText(file.path());
}

// Every field, for comparing whole records.
auto fields(const ContractionTestParams &p) {
  // std::tie builds a tuple of references, so EXPECT_EQ compares field by field and prints both
  // tuples on a mismatch; only the fields named here take part in the comparison.
  return std::tie(p.mDataTypes, p.mAlgorithms, p.mOperators, p.mWorkSizePrefs, p.mLogLevelMask,
                  p.mProblemLengths, p.mProblemStrides, p.mProblemModes, p.mAlphas, p.mBetas,
                  p.mProblemRanges, p.mProblemRandRanges, p.mMemoryLayouts);
}
auto fields(const PermutationTestParams &p) {
  return std::tie(p.mDataTypes, p.mLogLevelMask, p.mProblemLengths, p.mAlphas, p.mBetas,
                  p.mGammas, p.mOperators, p.mPermutedDims, p.mProblemRanges,
                  p.mProblemRandRanges, p.mMemoryLayouts);
}
auto fields(const ReductionTestParams &p) {
  return std::tie(p.mDataTypes, p.mLogLevelMask, p.mProblemLengths, p.mAlphas, p.mBetas,
                  p.mOperators, p.mOutputDims, p.mProblemRanges, p.mProblemRandRanges,
                  p.mMemoryLayouts);
}

// Distinct values everywhere, so that a swapped field or index shows.
ContractionTestParams makeContraction() {
  // Value-initialised, so any field not set below keeps its default, such as the empty random
  // ranges.
  ContractionTestParams p{};
  // ORing two enumerators yields an int, hence the cast back to the mask type.
  p.mLogLevelMask = static_cast<mireloLogLevel_t>(MIRELO_LOG_LEVEL_ERROR |
                                                  MIRELO_LOG_LEVEL_HEURISTICS_TRACE);
  p.mDataTypes = {{MIRELO_R_32F, MIRELO_R_16F, kNoneType, MIRELO_R_64F},
                  {MIRELO_C_64F, MIRELO_R_16BF, MIRELO_C_32F}};
  p.mAlgorithms = {MIRELO_ALGO_DEFAULT_PATIENT, MIRELO_ALGO_ACTOR_CRITIC};
  p.mOperators = {{MIRELO_OP_IDENTITY, MIRELO_OP_RELU}, {MIRELO_OP_CONJ}};
  p.mWorkSizePrefs = {MIRELO_WORKSPACE_MAX, MIRELO_WORKSPACE_MIN};
  p.mAlphas = {{1.5}, {2.0, -0.25}};
  p.mBetas = {{0.75}, {1e-3, 3.0}};
  p.mProblemRanges = {{1, 2, 3}};
  // The first problem has three tensors and the second has one; lengths, modes and strides agree
  // entry by entry, and the mode -2 checks that negative modes survive.
  p.mProblemLengths = {{{4, 5}, {5, 6}, {4, 6}}, {{7, 8}}};
  p.mProblemModes = {{{'m', 'k'}, {'k', 'n'}, {'m', 'n'}}, {{1, -2}}};
  p.mProblemStrides = {{{1, 4}, {1, 5}, {1, 4}}, {{1, 7}}};
  p.mMemoryLayouts = {MIRELO_MEMORY_LAYOUT_ROW_MAJOR, MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR};
  return p;
}

// The writer's exact output. It opens with "---" and closes with "...", writes short lists in flow
// style after a padded key and longer ones in block style, prints 2.0 as 2 and 1e-3 as 0.001, and
// writes character modes as their integer values. It has no Random Ranges key because the record
// leaves that list empty.
const char *const kContractionText = R"(---
Log Level:       [ MIRELO_LOG_LEVEL_OFF, MIRELO_LOG_LEVEL_ERROR, MIRELO_LOG_LEVEL_HEURISTICS_TRACE ]
Tensor Data Types:
  - [ MIRELO_R_32F, MIRELO_R_16F, NONE_TYPE, MIRELO_R_64F ]
  - [ MIRELO_C_64F, MIRELO_R_16BF, MIRELO_C_32F ]
Algorithm Types:
  - MIRELO_ALGO_DEFAULT_PATIENT
  - MIRELO_ALGO_ACTOR_CRITIC
Operators:
  - [ MIRELO_OP_IDENTITY, MIRELO_OP_RELU ]
  - [ MIRELO_OP_CONJ ]
Worksize Prefs:
  - MIRELO_WORKSPACE_MAX
  - MIRELO_WORKSPACE_MIN
Alphas:
  - [ 1.5 ]
  - [ 2, -0.25 ]
Betas:
  - [ 0.75 ]
  - [ 0.001, 3 ]
Ranges:          [ [ 1, 2, 3 ] ]
Lengths:
  - [ [ 4, 5 ], [ 5, 6 ], [ 4, 6 ] ]
  - [ [ 7, 8 ] ]
Modes:
  - [ [ 109, 107 ], [ 107, 110 ], [ 109, 110 ] ]
  - [ [ 1, -2 ] ]
Strides:
  - [ [ 1, 4 ], [ 1, 5 ], [ 1, 4 ] ]
  - [ [ 1, 7 ] ]
Memory Layout:
  - MIRELO_MEMORY_LAYOUT_ROW_MAJOR
  - MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR
...
)";

PermutationTestParams makePermutation() {
  PermutationTestParams p{};
  // Only one named level is set, yet the text lists OFF ahead of it.
  p.mLogLevelMask = MIRELO_LOG_LEVEL_API_TRACE;
  p.mDataTypes = {{MIRELO_R_16F, MIRELO_R_32F}};
  // Permutation scalars are one plain number per problem, not the lists of one or two numbers the
  // contraction record uses.
  p.mAlphas = {1.25, -2.0};
  p.mBetas = {0.5, 0.0};
  p.mGammas = {3.0, 4.5};
  p.mProblemRanges = {{2, 8}};
  p.mProblemRandRanges = {{3, 9}};
  p.mProblemLengths = {{5, 6, 7}};
  p.mPermutedDims = {{2, 0, 1}};
  p.mOperators = {{MIRELO_OP_SQRT, MIRELO_OP_TANH}, {MIRELO_OP_ADD, MIRELO_OP_MUL}};
  p.mMemoryLayouts = {MIRELO_MEMORY_LAYOUT_DEFAULT};
  return p;
}

// Unlike the contraction text, it holds both Ranges and Random Ranges, since the record fills
// both.
const char *const kPermutationText = R"(---
Log Level:       [ MIRELO_LOG_LEVEL_OFF, MIRELO_LOG_LEVEL_API_TRACE ]
Tensor Data Types:
  - [ MIRELO_R_16F, MIRELO_R_32F ]
Alphas:
  - 1.25
  - -2
Betas:
  - 0.5
  - 0
Gammas:
  - 3
  - 4.5
Ranges:          [ [ 2, 8 ] ]
Random Ranges:   [ [ 3, 9 ] ]
Lengths:         [ [ 5, 6, 7 ] ]
Permuted Dims:   [ [ 2, 0, 1 ] ]
Operators:
  - [ MIRELO_OP_SQRT, MIRELO_OP_TANH ]
  - [ MIRELO_OP_ADD, MIRELO_OP_MUL ]
Memory Layout:
  - MIRELO_MEMORY_LAYOUT_DEFAULT
...
)";

ReductionTestParams makeReduction() {
  ReductionTestParams p{};
  p.mLogLevelMask = static_cast<mireloLogLevel_t>(MIRELO_LOG_LEVEL_PERF_TRACE |
                                                  MIRELO_LOG_LEVEL_PERF_HINT);
  p.mDataTypes = {{MIRELO_R_32F, MIRELO_R_32F, MIRELO_R_16BF}};
  p.mAlphas = {2.0};
  p.mBetas = {-1.0};
  // The second problem reduces to no output dimensions; the writer renders that empty list as "[
  // ]".
  p.mProblemLengths = {{3, 4, 5}, {6}};
  p.mOutputDims = {{0, 2}, {}};
  // MIRELO_OP_MAX is the only place in kReductionText where the spelling test below substitutes
  // each operator name.
  p.mOperators = {{MIRELO_OP_MAX}, {MIRELO_OP_ABS, MIRELO_OP_UNKNOWN}};
  return p;
}

const char *const kReductionText = R"(---
Log Level:       [ MIRELO_LOG_LEVEL_OFF, MIRELO_LOG_LEVEL_PERF_TRACE, MIRELO_LOG_LEVEL_PERF_HINT ]
Tensor Data Types:
  - [ MIRELO_R_32F, MIRELO_R_32F, MIRELO_R_16BF ]
Alphas:
  - 2
Betas:
  - -1
Lengths:         [ [ 3, 4, 5 ], [ 6 ] ]
Output Dims:     [ [ 0, 2 ], [  ] ]
Operators:
  - [ MIRELO_OP_MAX ]
  - [ MIRELO_OP_ABS, MIRELO_OP_UNKNOWN ]
...
)";

// Writing fixes the key order and the flow and block styles; reading the
// file back gives the same record.
template <typename ConfigT>
void expectStoresAsAndReadsBack(const ConfigT &record, const std::string &expectedText,
                                const std::string &fileName) {
  // The file is removed at the end of scope, also when the ASSERT below leaves the function early.
  const ScratchFile file(fileName);
  const std::string &path = file.path();
  Outcome<bool> stored = store(path, record);
  EXPECT_TRUE(stored.result);
  // A successful store announces the path on standard output and prints nothing on standard error.
  EXPECT_EQ(stored.out, "Opened file for writing: " + path + "\n");
  EXPECT_EQ(stored.err, "");
  EXPECT_EQ(readText(path), expectedText);

  Outcome<std::optional<ConfigT>> loaded = loadFile<ConfigT>(path);
  // An ASSERT, because the comparison below dereferences the result.
  ASSERT_TRUE(loaded.result.has_value()) << loaded.err;
  EXPECT_EQ(loaded.out, "Opened file for reading: " + path + "\n");
  EXPECT_EQ(loaded.err, "");
  EXPECT_EQ(fields(*loaded.result), fields(record));
}

TEST(YamlRecordFile, ContractionRoundTrip) {
  expectStoresAsAndReadsBack(makeContraction(), kContractionText, "contraction.yaml");
}

TEST(YamlRecordFile, PermutationRoundTrip) {
  expectStoresAsAndReadsBack(makePermutation(), kPermutationText, "permutation.yaml");
}

TEST(YamlRecordFile, ReductionRoundTrip) {
  expectStoresAsAndReadsBack(makeReduction(), kReductionText, "reduction.yaml");
}

// Block lists where flow lists are written and the reverse, keys out of
// order, and numbers in other notations read like the canonical text.
TEST(YamlRecordFile, ReadsEitherListStyleAndAnyKeyOrder) {
  // This text puts a flow list inside a block list for Strides, writes the hexadecimal 0x1, 7.5e-1
  // and "3.", splits a flow list over two lines, names the log levels in reverse order and leaves
  // out Random Ranges.
  const char *text = R"(
Memory Layout: [ MIRELO_MEMORY_LAYOUT_ROW_MAJOR, MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR ]
Strides:
  - - [ 1, 4 ]
    - [ 1, 5 ]
    - - 1
      - 4
  - [ [ 0x1, 7 ] ]
Modes: [ [ [ 109, 107 ], [ 107, 110 ], [ 109, 110 ] ], [ [ 1, -2 ] ] ]
Lengths: [ [ [ 4, 5 ], [ 5, 6 ], [ 4, 6 ] ], [ [ 7, 8 ] ] ]
Ranges:
  - - 1
    - 2
    - 3
Betas: [ [ 7.5e-1 ], [ 1e-3, 3. ] ]
Alphas: [ [ 1.5 ], [ 2, -0.25 ] ]
Worksize Prefs: [ MIRELO_WORKSPACE_MAX, MIRELO_WORKSPACE_MIN ]
Operators:
  - - MIRELO_OP_IDENTITY
    - MIRELO_OP_RELU
  - [ MIRELO_OP_CONJ ]
Algorithm Types: [ MIRELO_ALGO_DEFAULT_PATIENT, MIRELO_ALGO_ACTOR_CRITIC ]
Tensor Data Types: [ [ MIRELO_R_32F, MIRELO_R_16F, NONE_TYPE, MIRELO_R_64F ],
                     [ MIRELO_C_64F, MIRELO_R_16BF, MIRELO_C_32F ] ]
Log Level: [ MIRELO_LOG_LEVEL_HEURISTICS_TRACE, MIRELO_LOG_LEVEL_ERROR ]
)";
  Outcome<std::optional<ContractionTestParams>> loaded = loadString<ContractionTestParams>(text);
  ASSERT_TRUE(loaded.result.has_value()) << loaded.err;
  EXPECT_EQ(fields(*loaded.result), fields(makeContraction()));
}

// A list left at its default is left out of the written file.
template <typename ConfigT>
void expectKeysNotWritten(const ConfigT &record, std::initializer_list<const char *> keys) {
  // Each call uses the same name; calls run one after another, and the file is removed after each
  // one.
  const ScratchFile file("defaults.yaml");
  const std::string written = storedText(file, record);
  // A plain substring search: the key must not appear anywhere in the written text.
  for (const char *key : keys)
    EXPECT_EQ(written.find(key), std::string::npos) << key << " written:\n" << written;
}

TEST(YamlRecordDefaults, PermutationBetasAndGammasDefaultToZerosAndAreNotWritten) {
  // "Log Level: []" has no names and reads as the OFF mask; Betas and Gammas are absent.
  const char *text = "Log Level: []\n"
                     "Tensor Data Types: []\n"
                     "Alphas: [ 1, 2, 3 ]\n"
                     "Lengths: [ [ 4 ] ]\n"
                     "Permuted Dims: [ [ 0 ] ]\n"
                     "Operators: [ [ MIRELO_OP_IDENTITY ] ]\n";
  Outcome<std::optional<PermutationTestParams>> loaded = loadString<PermutationTestParams>(text);
  ASSERT_TRUE(loaded.result.has_value()) << loaded.err;
  EXPECT_EQ(loaded.result->mLogLevelMask, MIRELO_LOG_LEVEL_OFF);
  // Three alphas give three zero betas and three zero gammas: the count follows Alphas.
  EXPECT_EQ(loaded.result->mBetas, std::vector<double>(3, 0.0));
  EXPECT_EQ(loaded.result->mGammas, std::vector<double>(3, 0.0));
  expectKeysNotWritten(*loaded.result, {"Betas", "Gammas"});
}

TEST(YamlRecordDefaults, ContractionBetasAndStridesFollowAlphasAndLengths) {
  // Betas and Strides are absent, and Modes has one entry although Lengths has two; the read still
  // succeeds.
  const char *text = "Log Level: [ MIRELO_LOG_LEVEL_OFF ]\n"
                     "Tensor Data Types: []\n"
                     "Algorithm Types: []\n"
                     "Operators: []\n"
                     "Worksize Prefs: []\n"
                     "Alphas: [ [ 1 ], [ 2, 3 ] ]\n"
                     "Lengths: [ [ [ 2, 3 ], [ 4 ] ], [ [ 5, 6, 7 ] ] ]\n"
                     "Modes: [ [ [ 1, 2 ], [ 3 ] ] ]\n";
  Outcome<std::optional<ContractionTestParams>> loaded = loadString<ContractionTestParams>(text);
  ASSERT_TRUE(loaded.result.has_value()) << loaded.err;
  using Lists = std::vector<std::vector<double>>;
  using Shapes = std::vector<std::vector<std::vector<size_t>>>;
  // Alphas [[1], [2, 3]] give two beta lists of a single zero each, even though the second alpha
  // holds two numbers.
  EXPECT_EQ(loaded.result->mBetas, (Lists{{0.0}, {0.0}}));
  // The strides take each tensor shape from Lengths, filled with zeros: {{2, 3}, {4}} becomes {{0,
  // 0}, {0}}.
  EXPECT_EQ(loaded.result->mProblemStrides, (Shapes{{{0, 0}, {0}}, {{0, 0, 0}}}));
  expectKeysNotWritten(*loaded.result, {"Betas", "Strides"});
}

// Writing lists the OFF name first, then the set bits from the lowest up;
// bits without a name are dropped.
TEST(YamlLogLevel, WritesNamedBitsInOrder) {
  struct Case {
    unsigned mask;
    const char *line;
  };
  // Mask 0 writes only OFF; mask 9 writes ERROR and HEURISTICS_TRACE, as in the contraction text;
  // for 16|32|64 only API_TRACE is written.
  const Case cases[] = {
      {0, "Log Level:       [ MIRELO_LOG_LEVEL_OFF ]\n"},
      {9, "Log Level:       [ MIRELO_LOG_LEVEL_OFF, MIRELO_LOG_LEVEL_ERROR, "
          "MIRELO_LOG_LEVEL_HEURISTICS_TRACE ]\n"},
      {16 | 32 | 64, "Log Level:       [ MIRELO_LOG_LEVEL_OFF, MIRELO_LOG_LEVEL_API_TRACE ]\n"},
  };
  // One file serves all cases, and each store replaces the previous contents.
  const ScratchFile file("log_level.yaml");
  for (const Case &c : cases) {
    ReductionTestParams record = makeReduction();
    record.mLogLevelMask = static_cast<mireloLogLevel_t>(c.mask);
    const std::string written = storedText(file, record);
    EXPECT_NE(written.find(c.line), std::string::npos) << "mask " << c.mask << ":\n" << written;

    Outcome<std::optional<ReductionTestParams>> loaded = loadFile<ReductionTestParams>(file.path());
    ASSERT_TRUE(loaded.result.has_value()) << loaded.err;
    // Only the low five bits are expected to survive the round trip: 16|32|64 is 112, and 112 & 31
    // is 16.
    EXPECT_EQ(loaded.result->mLogLevelMask, c.mask & 31u) << "mask " << c.mask;
  }
}

// Every operator spelling the files know, in the reader's order, with the
// value it stands for.
struct OperatorSpelling {
  const char *text;
  mireloOperator_t value;
};

// Each value is paired with its spelling so that a failure can name both.
const OperatorSpelling kOperatorSpellings[] = {
    {"MIRELO_OP_IDENTITY", MIRELO_OP_IDENTITY}, {"MIRELO_OP_SQRT", MIRELO_OP_SQRT},
    {"MIRELO_OP_RELU", MIRELO_OP_RELU},         {"MIRELO_OP_CONJ", MIRELO_OP_CONJ},
    {"MIRELO_OP_RCP", MIRELO_OP_RCP},           {"MIRELO_OP_SIGMOID", MIRELO_OP_SIGMOID},
    {"MIRELO_OP_TANH", MIRELO_OP_TANH},         {"MIRELO_OP_EXP", MIRELO_OP_EXP},
    {"MIRELO_OP_LOG", MIRELO_OP_LOG},           {"MIRELO_OP_ABS", MIRELO_OP_ABS},
    {"MIRELO_OP_NEG", MIRELO_OP_NEG},           {"MIRELO_OP_SIN", MIRELO_OP_SIN},
    {"MIRELO_OP_COS", MIRELO_OP_COS},           {"MIRELO_OP_TAN", MIRELO_OP_TAN},
    {"MIRELO_OP_SINH", MIRELO_OP_SINH},         {"MIRELO_OP_COSH", MIRELO_OP_COSH},
    {"MIRELO_OP_ASIN", MIRELO_OP_ASIN},         {"MIRELO_OP_ACOS", MIRELO_OP_ACOS},
    {"MIRELO_OP_ATAN", MIRELO_OP_ATAN},         {"MIRELO_OP_ASINH", MIRELO_OP_ASINH},
    {"MIRELO_OP_ACOSH", MIRELO_OP_ACOSH},       {"MIRELO_OP_ATANH", MIRELO_OP_ATANH},
    {"MIRELO_OP_CEIL", MIRELO_OP_CEIL},         {"MIRELO_OP_FLOOR", MIRELO_OP_FLOOR},
    {"MIRELO_OP_ADD", MIRELO_OP_ADD},           {"MIRELO_OP_MUL", MIRELO_OP_MUL},
    {"MIRELO_OP_MIN", MIRELO_OP_MIN},           {"MIRELO_OP_MAX", MIRELO_OP_MAX},
    {"MIRELO_OP_UNKNOWN", MIRELO_OP_UNKNOWN}};

// Each spelling is written for its own value and read as that value, so no
// two operators can share or swap a spelling unnoticed.
TEST(YamlOperatorSpellings, EachIsWrittenForItsValueAndReadBackAsIt) {
  const ScratchFile file("operators.yaml");
  for (const OperatorSpelling &spelling : kOperatorSpellings) {
    ReductionTestParams record = makeReduction();
    // Only the first operator list changes; the second stays as in makeReduction, which fixes
    // where the expected line falls.
    record.mOperators = {{spelling.value}, {MIRELO_OP_ABS, MIRELO_OP_UNKNOWN}};
    const std::string written = storedText(file, record);
    // The first list holds one operator, so the writer gives it a flow list of one name directly
    // under the key.
    const std::string line = std::string("Operators:\n  - [ ") + spelling.text + " ]\n";
    EXPECT_NE(written.find(line), std::string::npos)
        << testing::PrintToString(spelling.value) << " written as:\n" << written;

    // The reading side replaces the one MIRELO_OP_MAX in the canonical text, so the spelling
    // becomes the first list's only operator.
    std::string text = kReductionText;
    const std::string replaced = "MIRELO_OP_MAX";
    text.replace(text.find(replaced), replaced.size(), spelling.text);
    Outcome<std::optional<ReductionTestParams>> loaded = loadString<ReductionTestParams>(text);
    ASSERT_TRUE(loaded.result.has_value()) << spelling.text << ": " << loaded.err;
    // The two ASSERTs guard the indexing on the next line.
    ASSERT_FALSE(loaded.result->mOperators.empty()) << spelling.text;
    ASSERT_EQ(loaded.result->mOperators[0].size(), 1u) << spelling.text;
    EXPECT_EQ(loaded.result->mOperators[0][0], spelling.value)
        << spelling.text << " read as " << testing::PrintToString(loaded.result->mOperators[0][0]);
  }
}

// Texts of valid records, to be broken one key at a time.
const std::string kContractionBase = "Log Level: [ MIRELO_LOG_LEVEL_OFF ]\n"
                                     "Tensor Data Types: []\n"
                                     "Algorithm Types: []\n"
                                     "Operators: []\n"
                                     "Worksize Prefs: []\n";
const std::string kPermutationBase = "Log Level: [ MIRELO_LOG_LEVEL_OFF ]\n"
                                     "Tensor Data Types: [ [ MIRELO_R_32F ] ]\n";
const std::string kReductionBase = "Log Level: [ MIRELO_LOG_LEVEL_OFF ]\n"
                                   "Tensor Data Types: [ [ MIRELO_R_32F ] ]\n";

enum class RecordKind { Contraction, Permutation, Reduction };

// Only whether a record came out matters here, so the optional is reduced to a bool.
template <typename ConfigT> Outcome<bool> readsAs(const std::string &text) {
  Outcome<std::optional<ConfigT>> outcome = loadString<ConfigT>(text);
  return {outcome.result.has_value(), std::move(outcome.out), std::move(outcome.err)};
}

// The outcome of reading `text` as a record of `kind`.
Outcome<bool> loadAs(RecordKind kind, const std::string &text) {
  switch (kind) {
  case RecordKind::Contraction:
    return readsAs<ContractionTestParams>(text);
  case RecordKind::Permutation:
    return readsAs<PermutationTestParams>(text);
  case RecordKind::Reduction:
    return readsAs<ReductionTestParams>(text);
  }
  // Reached only for a value outside the three enumerators; it keeps every path of the function
  // returning.
  return {false, "", ""};
}

struct ReadCase {
  const char *name;
  RecordKind kind;
  std::string text;
  // Empty: the text must read. Otherwise a diagnostic the failed read
  // prints on standard error.
  std::string diagnostic;
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class YamlRead : public testing::TestWithParam<ReadCase> {};

TEST_P(YamlRead, ReadsOrReportsTheFirstProblem) {
  const ReadCase &c = GetParam();
  Outcome<bool> loaded = loadAs(c.kind, c.text);
  // Reading from a string must print nothing on standard output, whether it succeeds or fails.
  EXPECT_EQ(loaded.out, "");
  if (c.diagnostic.empty()) {
    EXPECT_TRUE(loaded.result) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    return;
  }
  // On failure, standard error must hold both the expected diagnostic and the whole input text
  // echoed after "Error reading input config: ".
  EXPECT_FALSE(loaded.result);
  EXPECT_NE(loaded.err.find(c.diagnostic), std::string::npos)
      << "expected: " << c.diagnostic << "\nstderr:\n" << loaded.err;
  EXPECT_NE(loaded.err.find("Error reading input config: " + c.text + "\n"), std::string::npos)
      << loaded.err;
}

// Minimal problem lists that pass every rule for each kind, appended to the base text.
const std::string kValidContractionProblems = "Alphas: [ [ 1 ] ]\n"
                                              "Lengths: [ [ [ 2, 3 ], [ 3 ] ] ]\n"
                                              "Modes: [ [ [ 1, 2 ], [ 2 ] ] ]\n";
const std::string kValidPermutationProblems = "Alphas: [ 1 ]\n"
                                              "Lengths: [ [ 2, 3 ] ]\n"
                                              "Permuted Dims: [ [ 1, 0 ] ]\n"
                                              "Operators: [ [ MIRELO_OP_IDENTITY ] ]\n";
const std::string kValidReductionProblems = "Alphas: [ 1 ]\n"
                                            "Betas: [ 0 ]\n"
                                            "Lengths: [ [ 2, 3 ] ]\n"
                                            "Output Dims: [ [ 0 ] ]\n"
                                            "Operators: [ [ MIRELO_OP_ADD ] ]\n";

// From these cases: an alpha entry of zero or three numbers is refused; alphas and betas must have
// the same count unless Betas is empty; Strides and Modes are checked against the shape of
// Lengths; Ranges together with Random Ranges may replace a missing Lengths key, but either one
// alone may not; a permutation refuses an explicitly empty Betas or Gammas although absent ones
// default; a reduction must give Betas. Test names come from each case's name and must therefore
// be unique.
INSTANTIATE_TEST_SUITE_P(
    Validation, YamlRead,
    testing::Values(
        ReadCase{"ContractionValid", RecordKind::Contraction,
                 kContractionBase + kValidContractionProblems, ""},
        ReadCase{"ContractionNoProblems", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nLengths: []\nModes: [ [ [ 1 ] ] ]\n",
                 "error: Error: Empty Lengths"},
        // Checked before the later rules: the first failing rule answers.
        ReadCase{"ContractionEmptyModes", RecordKind::Contraction,
                 kContractionBase + "Lengths: [ [ [ 2 ] ] ]\nModes: []\n",
                 "error: Error: Empty Modes"},
        ReadCase{"ContractionNoAlphas", RecordKind::Contraction,
                 kContractionBase + "Lengths: [ [ [ 2 ] ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 "error: Error: Empty Alphas"},
        ReadCase{"ContractionThreeNumberAlpha", RecordKind::Contraction,
                 kContractionBase +
                     "Alphas: [ [ 1 ], [ 1, 2, 3 ] ]\nLengths: [ [ [ 2 ] ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 "error: Error: invalid Alpha"},
        ReadCase{"ContractionEmptyAlpha", RecordKind::Contraction,
                 kContractionBase +
                     "Alphas: [ [ ] ]\nLengths: [ [ [ 2 ] ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 "error: Error: invalid Alpha"},
        ReadCase{"ContractionTwoNumberAlphaAndLongerBetas", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1, 2 ] ]\nBetas: [ [ 0 ], [ 0 ] ]\n"
                                    "Lengths: [ [ [ 2 ] ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 "error: Error: Alphas and betas must have same size"},
        ReadCase{"ContractionEmptyBetasPass", RecordKind::Contraction,
                 kContractionBase + kValidContractionProblems + "Betas: []\n", ""},
        // Only a second stride entry makes the first one count.
        ReadCase{"ContractionOneMisshapenStrideEntryPasses", RecordKind::Contraction,
                 kContractionBase + kValidContractionProblems + "Strides: [ [ [ 1 ] ] ]\n", ""},
        ReadCase{"ContractionMisshapenStrides", RecordKind::Contraction,
                 kContractionBase + kValidContractionProblems +
                     "Strides: [ [ [ 1 ] ], [ [ 1 ], [ 2 ] ] ]\n",
                 "error: Error: Problem strides and lengths must have same size"},
        ReadCase{"ContractionMisshapenModes", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nLengths: [ [ [ 2 ], [ 3 ] ] ]\n"
                                    "Modes: [ [ [ 1 ] ], [ [ 1 ], [ 2 ] ] ]\n",
                 "error: Error: Problem modes and lengths must have same size"},
        // Problems given by one range list and an empty "Lengths" have no
        // first entry to compare shapes with.
        ReadCase{"ContractionRangesWithEmptyLengths", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nRanges: [ [ 1, 2 ] ]\nLengths: []\n"
                                    "Modes: [ [ [ 1, 2 ] ] ]\nStrides: [ [ [ 1 ] ], [ [ 2 ] ] ]\n",
                 ""},
        ReadCase{"ContractionBothRangesWithoutLengths", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nRanges: [ [ 1 ] ]\n"
                                    "Random Ranges: [ [ 2 ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 ""},
        ReadCase{"ContractionOneRangeWithoutLengths", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nRanges: [ [ 1 ] ]\nModes: [ [ [ 1 ] ] ]\n",
                 "missing required key 'Lengths'"},
        ReadCase{"PermutationValid", RecordKind::Permutation,
                 kPermutationBase + kValidPermutationProblems, ""},
        ReadCase{"PermutationNoProblems", RecordKind::Permutation,
                 kPermutationBase + "Alphas: [ 1 ]\nLengths: []\nPermuted Dims: []\nOperators: []\n",
                 "error: Error: Empty Lengths"},
        ReadCase{"PermutationEmptyAlphas", RecordKind::Permutation,
                 kPermutationBase + "Alphas: []\nLengths: [ [ 2 ] ]\nPermuted Dims: []\n"
                                    "Operators: []\n",
                 "error: Error: Empty Alphas"},
        ReadCase{"PermutationEmptyBetas", RecordKind::Permutation,
                 kPermutationBase + kValidPermutationProblems + "Betas: []\nGammas: []\n",
                 "error: Error: Empty Betas"},
        ReadCase{"PermutationEmptyGammas", RecordKind::Permutation,
                 kPermutationBase + kValidPermutationProblems + "Gammas: []\n",
                 "error: Error: Empty Gammas"},
        ReadCase{"PermutationEmptyPermutedDims", RecordKind::Permutation,
                 kPermutationBase + "Alphas: [ 1 ]\nLengths: [ [ 2 ] ]\nPermuted Dims: []\n"
                                    "Operators: []\n",
                 "error: Error: Empty Permuted Dims"},
        ReadCase{"PermutationEmptyOperators", RecordKind::Permutation,
                 kPermutationBase + "Alphas: [ 1 ]\nLengths: [ [ 2 ] ]\nPermuted Dims: [ [ 0 ] ]\n"
                                    "Operators: []\n",
                 "error: Error: Empty Operators"},
        ReadCase{"ReductionValid", RecordKind::Reduction, kReductionBase + kValidReductionProblems,
                 ""},
        ReadCase{"ReductionNoProblems", RecordKind::Reduction,
                 kReductionBase + "Alphas: []\nBetas: []\nLengths: []\nOutput Dims: []\n"
                                  "Operators: []\n",
                 "error: Error: Empty Lengths"},
        ReadCase{"ReductionEmptyAlphas", RecordKind::Reduction,
                 kReductionBase + "Alphas: []\nBetas: []\nLengths: [ [ 2 ] ]\nOutput Dims: []\n"
                                  "Operators: []\n",
                 "error: Error: Empty Alphas"},
        ReadCase{"ReductionEmptyBetas", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: []\nLengths: [ [ 2 ] ]\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_ADD ] ]\n",
                 "error: Error: Empty Betas"},
        ReadCase{"ReductionEmptyOutputDims", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: [ 1 ]\nLengths: [ [ 2 ] ]\n"
                                  "Output Dims: []\nOperators: []\n",
                 "error: Error: Empty Output Dims"},
        ReadCase{"ReductionEmptyOperators", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: [ 1 ]\nLengths: [ [ 2 ] ]\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: []\n",
                 "error: Error: Empty Operators"},
        ReadCase{"ReductionWithoutBetas", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nLengths: [ [ 2 ] ]\nOutput Dims: [ [ 0 ] ]\n"
                                  "Operators: [ [ MIRELO_OP_ADD ] ]\n",
                 "missing required key 'Betas'"}),
    [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// These cases show what the reader takes literally. Data types must be spelled exactly, case
// included, and not given as numbers; a key that another record kind knows is still unknown here;
// a repeated log-level name is reported like an unknown one; numbers with trailing characters, a
// negative extent and the mode 2147483648 (one past the largest 32-bit signed int) fail; so do a
// scalar where a list belongs and a document that is not a mapping. The two NUL cases show that
// reading stops at the first NUL byte.
INSTANTIATE_TEST_SUITE_P(
    MalformedInput, YamlRead,
    testing::Values(
        ReadCase{"UnknownKey", RecordKind::Reduction,
                 kReductionBase + kValidReductionProblems + "Colour: blue\n",
                 "unknown key 'Colour'"},
        ReadCase{"KeyOfAnotherRecordKind", RecordKind::Reduction,
                 kReductionBase + kValidReductionProblems + "Gammas: [ 1 ]\n",
                 "unknown key 'Gammas'"},
        ReadCase{"DataTypeWithoutSpelling", RecordKind::Permutation,
                 "Log Level: []\nTensor Data Types: [ [ MIRELO_R_8I ] ]\n" +
                     kValidPermutationProblems,
                 "unknown enumerated scalar"},
        ReadCase{"DataTypeAsNumber", RecordKind::Permutation,
                 "Log Level: []\nTensor Data Types: [ [ 0 ] ]\n" + kValidPermutationProblems,
                 "unknown enumerated scalar"},
        ReadCase{"SpellingInOtherCase", RecordKind::Permutation,
                 "Log Level: []\nTensor Data Types: [ [ mirelo_r_32f ] ]\n" +
                     kValidPermutationProblems,
                 "unknown enumerated scalar"},
        ReadCase{"MemoryLayoutOther", RecordKind::Permutation,
                 kPermutationBase + kValidPermutationProblems +
                     "Memory Layout: [ MIRELO_MEMORY_LAYOUT_OTHER ]\n",
                 "unknown enumerated scalar"},
        ReadCase{"OperatorNotAnOperator", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: [ 0 ]\nLengths: [ [ 2 ] ]\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_FOO ] ]\n",
                 "unknown enumerated scalar"},
        ReadCase{"UnknownLogLevelName", RecordKind::Reduction,
                 "Log Level: [ MIRELO_LOG_LEVEL_LOUD ]\nTensor Data Types: []\n" +
                     kValidReductionProblems,
                 "unknown bit value"},
        ReadCase{"RepeatedLogLevelName", RecordKind::Reduction,
                 "Log Level: [ MIRELO_LOG_LEVEL_ERROR, MIRELO_LOG_LEVEL_ERROR ]\n"
                 "Tensor Data Types: []\n" +
                     kValidReductionProblems,
                 "unknown bit value"},
        ReadCase{"LogLevelNotAList", RecordKind::Reduction,
                 "Log Level: MIRELO_LOG_LEVEL_ERROR\nTensor Data Types: []\n" +
                     kValidReductionProblems,
                 "expected sequence of bit values"},
        ReadCase{"MissingLogLevel", RecordKind::Reduction,
                 "Tensor Data Types: []\n" + kValidReductionProblems,
                 "missing required key 'Log Level'"},
        ReadCase{"TrailingCharactersInNumber", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 2.5x ]\nBetas: [ 0 ]\nLengths: [ [ 2 ] ]\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_ADD ] ]\n",
                 "invalid floating point number"},
        ReadCase{"ComplexAlpha", RecordKind::Permutation,
                 kPermutationBase + "Alphas: [ 1+2i ]\nLengths: [ [ 2 ] ]\n"
                                    "Permuted Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_ADD ] ]\n",
                 "invalid floating point number"},
        ReadCase{"NegativeExtent", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: [ 0 ]\nLengths: [ [ -2 ] ]\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_ADD ] ]\n",
                 "invalid number"},
        ReadCase{"ModeOutOfRange", RecordKind::Contraction,
                 kContractionBase + "Alphas: [ [ 1 ] ]\nLengths: [ [ [ 2 ] ] ]\n"
                                    "Modes: [ [ [ 2147483648 ] ] ]\n",
                 "out of range number"},
        ReadCase{"ScalarWhereListIsExpected", RecordKind::Reduction,
                 kReductionBase + "Alphas: [ 1 ]\nBetas: [ 0 ]\nLengths: 5\n"
                                  "Output Dims: [ [ 0 ] ]\nOperators: [ [ MIRELO_OP_ADD ] ]\n",
                 "not a sequence"},
        ReadCase{"ListWhereRecordIsExpected", RecordKind::Permutation, "- Alphas\n- Betas\n",
                 "not a mapping"},
        ReadCase{"ScalarDocument", RecordKind::Contraction, "just words\n", "not a mapping"},
        ReadCase{"SyntaxError", RecordKind::Permutation, "Alphas: [ 1, 2\nBetas: : :\n",
                 "error: "},
        // The text is read up to its first NUL; the report repeats all of it.
        ReadCase{"ErrorBeforeEmbeddedNul", RecordKind::Reduction,
                 std::string("Colour: blue\n\0Alphas: [ 1 ]\n", 28),
                 "missing required key 'Log Level'"},
        ReadCase{"ValidTextBeforeEmbeddedNul", RecordKind::Reduction,
                 kReductionBase + kValidReductionProblems + std::string("\0: : garbage", 12),
                 ""}),
    [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// Texts with nothing to read are refused before LLVM's reader gets them.
TEST(YamlEmptyText, IsRefusedWithTheEmptyTextMessage) {
  // Each text has nothing to read: nothing at all, a NUL before the content, only a comment, only
  // blank lines, or only document markers.
  const std::string texts[] = {"",
                               std::string("\0Log Level: []\n", 15),
                               "# only a comment\n",
                               "\n\n  \n",
                               "---\n",
                               "...\n",
                               "--- # nothing\n...\n"};
  for (const std::string &text : texts) {
    Outcome<bool> loaded = loadAs(RecordKind::Contraction, text);
    EXPECT_FALSE(loaded.result) << "text: " << text;
    // The message is the whole of standard error, with no echo of the text as the other failed
    // reads have.
    EXPECT_EQ(loaded.err, "Cannot use empty string for MemoryBuffer\n") << "text: " << text;
    EXPECT_EQ(loaded.out, "") << "text: " << text;
  }
}

// The record kinds, for the loops that run a check against each of them.
constexpr RecordKind kAllRecordKinds[] = {RecordKind::Contraction, RecordKind::Permutation,
                                          RecordKind::Reduction};

// A root that LLVM's reader cannot represent (an alias, with or without an
// anchor or tag of its own, also behind an empty first document) sets its
// error state while the document is still selected; the record must not be
// read from the missing root.
TEST(YamlMalformedRoot, AliasRootIsRefusedForEveryRecordKind) {
  // Every text has an alias as its root, on its own or with an anchor or a tag, with a trailing
  // newline or an explicit start marker, and once behind an empty first document.
  const std::string texts[] = {"*a", "&x *a", "!!str *a", "---\n...\n---\n*b", "*a\n",
                               "--- *a\n"};
  for (RecordKind kind : kAllRecordKinds)
    for (const std::string &text : texts) {
      // Adds the kind and the text to any failure reported within this scope.
      SCOPED_TRACE("record kind " + std::to_string(static_cast<int>(kind)) + ", text: " + text);
      Outcome<bool> loaded = loadAs(kind, text);
      EXPECT_FALSE(loaded.result);
      EXPECT_EQ(loaded.out, "");
      EXPECT_NE(loaded.err.find("Error reading input config: " + text + "\n"), std::string::npos)
          << loaded.err;
    }
}

// `levels` lists, one inside the other, under the key "Log Level".
std::string nestedUnderLogLevel(size_t levels) {
  // For example, 2 levels give "Log Level: [[]]\n".
  return "Log Level: " + std::string(levels, '[') + std::string(levels, ']') + "\n";
}

// Lists and mappings may nest 64 levels deep, the record's own mapping
// included; a 65th level is refused before LLVM's reader, which descends
// one call per level, sees the text.
TEST(YamlNesting, SixtyFourLevelsAreReadAndSixtyFiveRefused) {
  const std::string tooDeep = "error: lists and mappings nested deeper than 64 levels\n";
  for (RecordKind kind : kAllRecordKinds) {
    SCOPED_TRACE("record kind " + std::to_string(static_cast<int>(kind)));
    // 63 lists plus the record's mapping make exactly 64 levels: the depth check passes, and the
    // read fails on the log-level rule instead.
    const std::string deepest = nestedUnderLogLevel(63);
    Outcome<bool> read = loadAs(kind, deepest);
    EXPECT_FALSE(read.result);
    EXPECT_EQ(read.err.find(tooDeep), std::string::npos) << read.err;
    EXPECT_NE(read.err.find("unexpected scalar in sequence of bit values"), std::string::npos)
        << read.err;

    // 64 lists make 65 levels; standard error must hold only the depth message and the echoed
    // text.
    const std::string beyond = nestedUnderLogLevel(64);
    Outcome<bool> refused = loadAs(kind, beyond);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.err, tooDeep + "Error reading input config: " + beyond + "\n");
  }
}

// Texts far deeper than the stack would take, in every style of nesting,
// are refused just the same: unclosed flow lists and mappings, compact block
// lists, indented block mappings and complex keys.
TEST(YamlNesting, VeryDeepTextsAreRefusedInEveryStyle) {
  std::string indented;
  // Line n is indented by n spaces, so each "a:" opens a mapping one level below the previous one,
  // 2000 levels in all.
  for (size_t level = 0; level < 2000; ++level)
    indented += std::string(level, ' ') + "a:\n";
  std::string flowMappings;
  for (size_t level = 0; level < 30000; ++level)
    flowMappings += "{a: ";
  std::string compactLists;
  for (size_t level = 0; level < 30000; ++level)
    compactLists += "- ";
  std::string complexKeys;
  for (size_t level = 0; level < 30000; ++level)
    complexKeys += "? ";
  // The flow list, the flow mappings and the complex keys are left unclosed; the compact block
  // lists end in one scalar.
  const std::string texts[] = {std::string(30000, '['), flowMappings, compactLists + "x\n",
                               indented, complexKeys};
  for (const std::string &text : texts) {
    Outcome<bool> loaded = loadAs(RecordKind::Contraction, text);
    EXPECT_FALSE(loaded.result);
    // rfind from position 0 checks that standard error starts with the depth message; the failure
    // output is cut to 200 characters because these texts are long.
    EXPECT_EQ(loaded.err.rfind("error: lists and mappings nested deeper than 64 levels\n", 0), 0u)
        << loaded.err.substr(0, 200);
  }
}

TEST(YamlLoadFromFile, ReportsFilesThatCannotBeRead) {
  const std::string missing = tempPath("no_such_file.yaml");
  const std::string directory = testing::TempDir();
  // A missing file and a directory are both refused with the same line, and nothing is printed on
  // standard output.
  for (const std::string &path : {missing, directory}) {
    auto loaded = loadFile<PermutationTestParams>(path);
    EXPECT_FALSE(loaded.result.has_value()) << path;
    EXPECT_EQ(loaded.out, "") << path;
    EXPECT_EQ(loaded.err, "Cannot open file for reading: " + path + "\n") << path;
  }
}

TEST(YamlLoadFromFile, EmptyFileIsOpenedThenRefused) {
  const ScratchFile file("empty.yaml");
  writeText(file.path(), "");
  auto loaded = loadFile<ReductionTestParams>(file.path());
  EXPECT_FALSE(loaded.result.has_value());
  // An empty file still opens; it is the empty text that is refused afterwards.
  EXPECT_EQ(loaded.out, "Opened file for reading: " + file.path() + "\n");
  EXPECT_EQ(loaded.err, "Cannot use empty string for MemoryBuffer\n");
}

// What may stand at the path handed to loadFromFile. Each row makes its
// path in a scratch directory of its own and names what the load gives:
// the record, or the first words of the one line on standard error before
// the path.
struct HostileYamlPath {
  const char *name;
  // Returns the path to load, or "" when the row could not set it up; descriptors it must keep
  // open go into openFds.
  std::function<std::string(const std::string &directory, std::vector<int> &openFds)> make;
  // Empty when the record loads.
  std::string refusal;
};

void PrintTo(const HostileYamlPath &row, std::ostream *os) { *os << row.name; }

const char *const kCannotOpen = "Cannot open file for reading: ";

std::string tooLargeRefusal() {
  // Built from the limit itself, so the expected message tracks any change to
  // kMaxYamlConfigFileBytes.
  return "File is larger than " + std::to_string(mirelo::kMaxYamlConfigFileBytes) +
         " bytes, the most a test-parameter file may hold: ";
}

// The permutation record, followed by NUL bytes up to `size` bytes in all;
// the file is sparse, so the size costs no disk. The text ends at its first
// NUL, so the record reads whatever the size.
std::string recordPaddedTo(const std::string &path, size_t size) {
  writeText(path, kPermutationText);
  // Extending with truncate leaves a hole that reads back as NUL bytes.
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
  return path;
}

// A scratch directory of the test's own, removed with everything in it, and
// descriptors the test keeps open until it ends.
class ScratchDirectoryTest : public testing::Test {
protected:
  // A test whose scratch directory path is empty stops here, before its body runs.
  void SetUp() override { ASSERT_FALSE(mScratch.path().empty()); }
  void TearDown() override {
    // Descriptors stay open through the test body, so a FIFO keeps the data written into it until
    // this point.
    for (int fd : mOpenFds)
      ::close(fd);
  }

  // Members are built in declaration order, so mScratch exists before mDirectory binds to its
  // path.
  mirelo_test::ScratchDirectory mScratch{"yaml_hostile_path"};
  const std::string &mDirectory = mScratch.path();
  std::vector<int> mOpenFds;
};

class YamlHostilePathTest : public ScratchDirectoryTest,
                            public testing::WithParamInterface<HostileYamlPath> {};

TEST_P(YamlHostilePathTest, LoadsOrRefusesWithoutBlocking) {
  const HostileYamlPath &row = GetParam();
  // Each row builds its path fresh in the test's own scratch directory.
  const std::string path = row.make(mDirectory, mOpenFds);
  ASSERT_FALSE(path.empty()) << row.name << ": the path could not be made";
  bool blocked = false;
  // The load runs through unlessBlockedOnFifo, and the test learns from `blocked` whether the load
  // hung on the FIFO.
  Outcome<std::optional<PermutationTestParams>> loaded = mirelo_test::unlessBlockedOnFifo(
      path, [&] { return loadFile<PermutationTestParams>(path); }, blocked);
  EXPECT_FALSE(blocked) << row.name << ": loadFromFile blocked on the FIFO";
  if (row.refusal.empty()) {
    ASSERT_TRUE(loaded.result.has_value()) << row.name << ": " << loaded.err;
    EXPECT_EQ(fields(*loaded.result), fields(makePermutation())) << row.name;
    // A successful load prints the opened line, exactly as it does for a plain file.
    EXPECT_EQ(loaded.out, "Opened file for reading: " + path + "\n") << row.name;
    EXPECT_EQ(loaded.err, "") << row.name;
  } else {
    EXPECT_FALSE(loaded.result.has_value()) << row.name;
    EXPECT_EQ(loaded.out, "") << row.name;
    // A refusal is one line on standard error: the row's words followed by the path.
    EXPECT_EQ(loaded.err, row.refusal + path + "\n") << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, YamlHostilePathTest,
    testing::Values(
        HostileYamlPath{"Directory",
                        [](const std::string &directory, std::vector<int> &) {
                          const std::string path = directory + "/record.yaml";
                          // "" when the directory cannot be made, which fails the row at the
                          // ASSERT.
                          return std::filesystem::create_directory(path) ? path : "";
                        },
                        kCannotOpen},
        HostileYamlPath{"FifoWithoutAWriter",
                        [](const std::string &directory, std::vector<int> &) {
                          const std::string path = directory + "/record.yaml";
                          // Nothing opens the other end, so an open that waited for a writer would
                          // hang.
                          return ::mkfifo(path.c_str(), 0600) == 0 ? path : "";
                        },
                        kCannotOpen},
        // A record waiting in the pipe is no file all the same.
        HostileYamlPath{"FifoHoldingARecord",
                        [](const std::string &directory, std::vector<int> &openFds) {
                          const std::string path = directory + "/record.yaml";
                          if (::mkfifo(path.c_str(), 0600) != 0)
                            return std::string();
                          // Opening read-write gives the pipe a reader and a writer at once, so
                          // the write below goes into the pipe's buffer; the descriptor is kept in
                          // openFds so the data is still waiting when the load runs.
                          const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                          if (fd < 0)
                            return std::string();
                          openFds.push_back(fd);
                          const std::string text = kPermutationText;
                          // A short write returns "" and fails the row rather than testing a
                          // half-written record.
                          return ::write(fd, text.data(), text.size()) ==
                                         static_cast<ssize_t>(text.size())
                                     ? path
                                     : "";
                        },
                        kCannotOpen},
        HostileYamlPath{"EndlessDevice",
                        [](const std::string &, std::vector<int> &) {
                          // The path lies outside the scratch directory and is never a regular
                          // file.
                          return std::string("/dev/zero");
                        },
                        kCannotOpen},
        HostileYamlPath{"LinkToARecord",
                        [](const std::string &directory, std::vector<int> &) {
                          const std::string target = directory + "/target.yaml";
                          const std::string path = directory + "/record.yaml";
                          writeText(target, kPermutationText);
                          // The link is followed, and the record behind it loads as if it stood at
                          // the path.
                          return ::symlink(target.c_str(), path.c_str()) == 0 ? path : "";
                        },
                        ""},
        HostileYamlPath{"LargestFileRead",
                        [](const std::string &directory, std::vector<int> &) {
                          // A file of exactly the limit is read, and the NUL padding after the
                          // record is ignored.
                          return recordPaddedTo(directory + "/record.yaml",
                                                mirelo::kMaxYamlConfigFileBytes);
                        },
                        ""},
        HostileYamlPath{"OneByteOverTheLargest",
                        [](const std::string &directory, std::vector<int> &) {
                          // One byte more is refused with the size message instead of "Cannot
                          // open".
                          return recordPaddedTo(directory + "/record.yaml",
                                                mirelo::kMaxYamlConfigFileBytes + 1);
                        },
                        tooLargeRefusal()}),
    [](const testing::TestParamInfo<HostileYamlPath> &info) {
      return std::string(info.param.name);
    });

TEST(YamlStoreToFile, ReplacesAnExistingFile) {
  const ScratchFile file("replaced.yaml");
  // The old content is longer than the record text, so equality below shows that none of the old
  // bytes remain.
  writeText(file.path(), std::string(4096, 'x'));
  EXPECT_EQ(storedText(file, makeReduction()), kReductionText);
}

TEST(YamlStoreToFile, ReportsAPathThatCannotBeWritten) {
  const std::string directory = testing::TempDir();
  const std::string inMissingDirectory = tempPath("no_such_directory/record.yaml");
  // The scratch directory itself and a path inside a directory that does not exist both fail to
  // open.
  for (const std::string &path : {directory, inMissingDirectory}) {
    Outcome<bool> stored = store(path, makePermutation());
    EXPECT_FALSE(stored.result) << path;
    EXPECT_EQ(stored.out, "") << path;
    // Only the start is fixed: the path, then "Error: " followed by a system message that is not
    // compared, and a final newline.
    EXPECT_EQ(stored.err.rfind("Cannot open file for writing: " + path + "\nError: ", 0), 0u)
        << stored.err;
    EXPECT_EQ(stored.err.back(), '\n');
  }
}

// What may stand at the path handed to storeToFile, where an older record
// file lies beside it or behind a link.
enum class StorePathKind { LinkToAnotherFile, Fifo, WriteOverTheFileSizeLimit };

struct HostileStorePath {
  const char *name;
  StorePathKind kind;
};

void PrintTo(const HostileStorePath &row, std::ostream *os) { *os << row.name; }

// "" when the texts are equal, otherwise where they first differ.
std::string firstDifference(const std::string &expected, const std::string &actual) {
  // The four-iterator form stops at the end of the shorter text. For "abc" against "abd" it
  // reports index 2 of 3 expected and 3 written; when one text is a prefix of the other, the index
  // is the shorter length.
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (e == expected.end() && a == actual.end())
    return "";
  return "first differing byte at index " + std::to_string(e - expected.begin()) + " of " +
         std::to_string(expected.size()) + " expected and " + std::to_string(actual.size()) +
         " written";
}

class YamlHostileStorePathTest : public ScratchDirectoryTest,
                                 public testing::WithParamInterface<HostileStorePath> {};

TEST_P(YamlHostileStorePathTest, StoreReplacesOrRefusesAndKeepsTheOldFile) {
  const HostileStorePath &row = GetParam();
  const std::string path = mDirectory + "/record.yaml";
  const std::string other = mDirectory + "/other.yaml";
  // The older record: a reduction, where a permutation is stored.
  std::vector<std::string> expectedEntries = {"record.yaml"};
  switch (row.kind) {
  case StorePathKind::LinkToAnotherFile:
    // The older record lies in other.yaml, and the path is a link to it.
    writeText(other, kReductionText);
    ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
    expectedEntries.push_back("other.yaml");
    break;
  case StorePathKind::Fifo:
    // A FIFO with no reader; an open for writing that waited would hang.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    break;
  case StorePathKind::WriteOverTheFileSizeLimit:
    // The older record lies at the path itself, to be replaced by a larger permutation text.
    writeText(path, kReductionText);
    break;
  }

  bool blocked = false;
  Outcome<bool> stored{};
  {
    // The limit is one byte below the permutation text's length, so the new record cannot be
    // written in full. It lives only inside this block, so it is lifted again before the checks
    // below.
    std::optional<mirelo_test::FileSizeLimit> limit;
    if (row.kind == StorePathKind::WriteOverTheFileSizeLimit) {
      limit.emplace(std::string(kPermutationText).size() - 1);
      ASSERT_TRUE(limit->lowered()) << row.name << ": the file-size limit cannot be lowered";
    }
    // The store runs through the same guard as the loads, so a hang on the FIFO is reported rather
    // than stalling the test.
    stored = mirelo_test::unlessBlockedOnFifo(
        path, [&] { return store(path, makePermutation()); }, blocked);
  }
  EXPECT_FALSE(blocked) << row.name << ": storeToFile blocked on the FIFO";
  std::sort(expectedEntries.begin(), expectedEntries.end());
  // The directory must hold exactly the expected names, so any file left beside the path fails the
  // row.
  EXPECT_EQ(mScratch.entries(), expectedEntries) << row.name << ": a file was left beside";
  // symlink_status inspects the path itself and does not follow a link.
  const std::filesystem::file_status left = std::filesystem::symlink_status(path);
  switch (row.kind) {
  case StorePathKind::LinkToAnotherFile: {
    EXPECT_TRUE(stored.result) << row.name << ": " << stored.err;
    // The link's target must still hold the older reduction record, byte for byte.
    const std::string kept = firstDifference(kReductionText, readText(other));
    EXPECT_EQ(kept, "") << row.name << ": the link's target was written; " << kept;
    // The link itself gives way to a regular file that holds the new record.
    ASSERT_TRUE(std::filesystem::is_regular_file(left))
        << row.name << ": the link was not replaced by a regular file";
    const std::string written = firstDifference(kPermutationText, readText(path));
    EXPECT_EQ(written, "") << row.name << ": the stored text; " << written;
    break;
  }
  case StorePathKind::Fifo:
    EXPECT_FALSE(stored.result) << row.name;
    // A FIFO is refused as not a regular file and is left as a FIFO.
    EXPECT_EQ(stored.err, "Cannot open file for writing: " + path + "\nError: not a regular file\n")
        << row.name;
    EXPECT_TRUE(std::filesystem::is_fifo(left)) << row.name;
    break;
  case StorePathKind::WriteOverTheFileSizeLimit: {
    EXPECT_FALSE(stored.result) << row.name;
    // The failure comes at writing, after the open, and the older record at the path stays whole.
    EXPECT_EQ(stored.err.rfind("Cannot write file: " + path + "\nError: ", 0), 0u)
        << row.name << ": " << stored.err;
    const std::string kept = firstDifference(kReductionText, readText(path));
    EXPECT_EQ(kept, "") << row.name << ": the old file changed; " << kept;
    break;
  }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, YamlHostileStorePathTest,
    testing::Values(HostileStorePath{"LinkToAnotherFile", StorePathKind::LinkToAnotherFile},
                    HostileStorePath{"Fifo", StorePathKind::Fifo},
                    HostileStorePath{"WriteOverTheFileSizeLimit",
                                     StorePathKind::WriteOverTheFileSizeLimit}),
    [](const testing::TestParamInfo<HostileStorePath> &info) {
      return std::string(info.param.name);
    });

class YamlStoreScratchTest : public ScratchDirectoryTest {};

// Written through a rename, a record file still gets the permissions a
// plain create gives, and a replaced file keeps its own: another user's
// reader of a shared parameter file is not locked out by a rewrite.
TEST_F(YamlStoreScratchTest, GivesTheModeOfAPlainCreateOrOfTheReplacedFile) {
  // Each case prepares its path, and possibly a link target, then stores under the case's umask;
  // the umask is restored before the mode is checked.
  for (const mirelo_test::FileModeCase &c : mirelo_test::kFileModeCases) {
    const std::string path = mDirectory + "/" + c.name + ".yaml";
    const std::string linkTarget = mDirectory + "/" + c.name + ".target";
    ASSERT_NO_FATAL_FAILURE(mirelo_test::prepareFileModeCase(c, path, linkTarget));
    Outcome<bool> stored{};
    {
      const mirelo_test::ScopedUmask mask(c.umask);
      stored = store(path, makePermutation());
    }
    ASSERT_TRUE(stored.result) << "case " << c.name << ": " << stored.err;
    mirelo_test::expectFileModeAfterWrite(c, path, linkTarget);
  }
}

// The new file's name is made from the path's, and a '%' in it, the
// directory's part included, is no pattern character: the record lands at
// the path and nothing is left beside it.
TEST_F(YamlStoreScratchTest, TakesAPercentSignInThePathLiterally) {
  // "%%" here is two literal percent signs in the directory name.
  const std::string directory = mDirectory + "/100%%";
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  // The file name itself is "%s.yaml".
  const std::string path = directory + "/%s.yaml";
  Outcome<bool> stored = store(path, makePermutation());
  ASSERT_TRUE(stored.result) << stored.err;
  std::vector<std::string> entries;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    entries.push_back(entry.path().filename().string());
  // Only the stored file may be in the directory afterwards.
  EXPECT_EQ(entries, std::vector<std::string>{"%s.yaml"});
  const std::string written = firstDifference(kPermutationText, readText(path));
  EXPECT_EQ(written, "") << "the stored text; " << written;
}

// A device at the path is refused before anything is written: the record is
// not taken for written, and the device is left alone.
TEST(YamlStoreToFile, RefusesADevice) {
  const std::string path = "/dev/full";
  // /dev/full is a Linux device whose writes fail; the test is skipped where it cannot be opened
  // for writing.
  if (access(path.c_str(), W_OK) != 0)
    GTEST_SKIP() << path << " is not writable here";
  Outcome<bool> stored = store(path, makeContraction());
  EXPECT_FALSE(stored.result);
  EXPECT_EQ(stored.out, "");
  // Refused at opening: nothing on standard output and a single two-line message on standard
  // error.
  EXPECT_EQ(stored.err, "Cannot open file for writing: " + path + "\nError: not a regular file\n");
}

TEST(YamlStoreToFile, WritesAnInvalidRecordAfterReportingIt) {
  ContractionTestParams record = makeContraction();
  // A third alpha with three numbers breaks the invalid Alpha rule.
  record.mAlphas.push_back({1.0, 2.0, 3.0});
  const ScratchFile file("invalid.yaml");
  Outcome<bool> stored = store(file.path(), record);
  // The rule is reported on standard error, yet the store still succeeds.
  EXPECT_TRUE(stored.result);
  EXPECT_EQ(stored.err, "Error: invalid Alpha\n");
  const std::string written = readText(file.path());
  // The bad alpha is written as given, the keys that follow it appear too, and the file ends with
  // the "..." marker, so the whole record was written.
  EXPECT_NE(written.find("  - [ 1, 2, 3 ]\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Memory Layout:"), std::string::npos) << written;
  EXPECT_EQ(written.substr(written.size() - 4), "...\n");

  // The record fails the same rule when it is read back.
  auto loaded = loadFile<ContractionTestParams>(file.path());
  EXPECT_FALSE(loaded.result.has_value());
  EXPECT_NE(loaded.err.find("error: Error: invalid Alpha"), std::string::npos) << loaded.err;
}

// A value without a spelling is written as its number, which no reader
// takes for a spelling.
TEST(YamlStoreToFile, WritesAValueWithoutSpellingAsANumberThatDoesNotReadBack) {
  PermutationTestParams record = makePermutation();
  // The first data type and the operator value 4 have no spelling the writer knows.
  record.mDataTypes = {{MIRELO_R_8I, MIRELO_R_32F}};
  record.mOperators = {{static_cast<mireloOperator_t>(4)}};
  const ScratchFile file("unspelled.yaml");
  const std::string written = storedText(file, record);
  // The expected lines show both values written as numbers in place of spellings.
  EXPECT_NE(written.find("  - [ 3, MIRELO_R_32F ]\n"), std::string::npos) << written;
  EXPECT_NE(written.find("  - [ 4 ]\n"), std::string::npos) << written;

  auto loaded = loadFile<PermutationTestParams>(file.path());
  EXPECT_FALSE(loaded.result.has_value());
  // Reading refuses the numbers just as DataTypeAsNumber does.
  EXPECT_NE(loaded.err.find("unknown enumerated scalar"), std::string::npos) << loaded.err;
}

} // namespace
