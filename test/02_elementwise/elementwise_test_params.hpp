// The parameters of a family of permutation test problems, as stored in a
// YAML test-parameter file.
#ifndef MIRELO_TEST_ELEMENTWISE_TEST_PARAMS_HPP
#define MIRELO_TEST_ELEMENTWISE_TEST_PARAMS_HPP

#include <cstddef>
#include <vector>

#include "mirelo_types.h"

#include "common.hpp"

namespace mirelo {

// Plain aggregate with every field public; each accessor returns a non-const reference to the
// field of the same name without the m prefix, so code filling the struct from a parameter file
// can write through either form.
struct PermutationTestParams {
  using LogLevelT = mireloLogLevel_t;

  // None of the accessors is const, so code holding a const PermutationTestParams cannot call them
  // and must read the fields directly.
  std::vector<std::vector<mireloDataType_t>> &dataTypes() { return mDataTypes; }
  LogLevelT &logLevelMask() { return mLogLevelMask; }
  std::vector<std::vector<size_t>> &problemLengths() { return mProblemLengths; }
  std::vector<double> &alphas() { return mAlphas; }
  std::vector<double> &betas() { return mBetas; }
  std::vector<double> &gammas() { return mGammas; }
  std::vector<std::vector<mireloOperator_t>> &operators() { return mOperators; }
  std::vector<std::vector<size_t>> &permutedDims() { return mPermutedDims; }
  std::vector<std::vector<size_t>> &problemRanges() { return mProblemRanges; }
  std::vector<std::vector<size_t>> &problemRandRanges() {
    return mProblemRandRanges;
  }
  std::vector<mireloMemoryLayout_t> &memoryLayouts() { return mMemoryLayouts; }

  // Default construction leaves every vector empty, and nothing here checks that related lists
  // have matching lengths.
  std::vector<std::vector<mireloDataType_t>> mDataTypes;
  LogLevelT mLogLevelMask;
  std::vector<std::vector<size_t>> mProblemLengths;
  std::vector<double> mAlphas;
  std::vector<double> mBetas;
  std::vector<double> mGammas;
  std::vector<std::vector<mireloOperator_t>> mOperators;
  std::vector<std::vector<size_t>> mPermutedDims;
  std::vector<std::vector<size_t>> mProblemRanges;
  std::vector<std::vector<size_t>> mProblemRandRanges;
  std::vector<mireloMemoryLayout_t> mMemoryLayouts;
};

} // namespace mirelo

#endif // MIRELO_TEST_ELEMENTWISE_TEST_PARAMS_HPP
