// The parameters of a family of contraction test problems, as stored in a
// YAML test-parameter file.
#ifndef MIRELO_TEST_CONTRACTION_TEST_PARAMS_HPP
#define MIRELO_TEST_CONTRACTION_TEST_PARAMS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirelo_types.h"

#include "common.hpp"

namespace mirelo {

// Each accessor returns a non-const reference to its member, so a caller fills or edits the stored
// lists in place. The members are public as well, and both routes reach the same storage.
struct ContractionTestParams {
  using LogLevelT = mireloLogLevel_t;

  std::vector<std::vector<mireloDataType_t>> &dataTypes() { return mDataTypes; }
  std::vector<mireloAlgo_t> &algorithms() { return mAlgorithms; }
  std::vector<std::vector<mireloOperator_t>> &operators() { return mOperators; }
  // The name keeps its historical spelling; callers use it as it is.
  std::vector<mireloWorksizePreference_t> &workSizePrefrences() {
    return mWorkSizePrefs;
  }
  // mLogLevelMask has no initializer. In a default-initialized object this value is indeterminate
  // until something assigns it, while every vector member starts empty.
  LogLevelT &logLevelMask() { return mLogLevelMask; }
  // Lengths, strides and modes nest to the same depth, so an entry at one index in each can line
  // up with the others. Lengths and strides hold size_t values, and modes hold int32_t labels.
  std::vector<std::vector<std::vector<size_t>>> &problemLengths() {
    return mProblemLengths;
  }
  std::vector<std::vector<std::vector<size_t>>> &problemStrides() {
    return mProblemStrides;
  }
  std::vector<std::vector<std::vector<int32_t>>> &problemModes() {
    return mProblemModes;
  }
  std::vector<std::vector<double>> &alphas() { return mAlphas; }
  std::vector<std::vector<double>> &betas() { return mBetas; }
  // The two range lists share one shape, a vector of size_t lists.
  std::vector<std::vector<size_t>> &problemRanges() { return mProblemRanges; }
  std::vector<std::vector<size_t>> &problemRandRanges() {
    return mProblemRandRanges;
  }
  std::vector<mireloMemoryLayout_t> &memoryLayouts() { return mMemoryLayouts; }

  std::vector<std::vector<mireloDataType_t>> mDataTypes;
  std::vector<mireloAlgo_t> mAlgorithms;
  std::vector<std::vector<mireloOperator_t>> mOperators;
  std::vector<mireloWorksizePreference_t> mWorkSizePrefs;
  LogLevelT mLogLevelMask;
  std::vector<std::vector<std::vector<size_t>>> mProblemLengths;
  std::vector<std::vector<std::vector<size_t>>> mProblemStrides;
  std::vector<std::vector<std::vector<int32_t>>> mProblemModes;
  std::vector<std::vector<double>> mAlphas;
  std::vector<std::vector<double>> mBetas;
  std::vector<std::vector<size_t>> mProblemRanges;
  std::vector<std::vector<size_t>> mProblemRandRanges;
  std::vector<mireloMemoryLayout_t> mMemoryLayouts;
};

} // namespace mirelo

#endif // MIRELO_TEST_CONTRACTION_TEST_PARAMS_HPP
