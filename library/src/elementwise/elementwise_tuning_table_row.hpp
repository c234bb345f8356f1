// One row of an elementwise tuning table as it is written in the source.
//
// The tables hold thousands of rows. Written as a brace-enclosed list of
// std::string/InstanceHyperParams pairs they take minutes and gigabytes to
// compile; as a constant array of these plain records they compile in about
// a second and are turned into the lookup maps at start-up instead.
#ifndef MIRELO_ELEMENTWISE_TUNING_TABLE_ROW_HPP
#define MIRELO_ELEMENTWISE_TUNING_TABLE_ROW_HPP

#include <cstdint>

#include "library/src/elementwise/device/instance_params.hpp"

namespace mirelo {

// A key text and a record whose three sequences have the fixed lengths every
// tuned record has: a two-entry arrange order and one vector width each for
// the single input and the output.
struct TuningTableRow {
  const char *mKey;
  index_t mBlockSize;
  index_t mM0PerBlock;
  index_t mM1PerBlock;
  index_t mM0PerThread;
  index_t mM1PerThread;
  int32_t mThreadClusterArrangeOrder[2];
  int32_t mInScalarPerVector;
  int32_t mOutScalarPerVector;
};

inline InstanceHyperParams toInstanceHyperParams(const TuningTableRow &row) {
  return {row.mBlockSize,
          row.mM0PerBlock,
          row.mM1PerBlock,
          row.mM0PerThread,
          row.mM1PerThread,
          {row.mThreadClusterArrangeOrder[0], row.mThreadClusterArrangeOrder[1]},
          {row.mInScalarPerVector},
          {row.mOutScalarPerVector}};
}

} // namespace mirelo

#endif // MIRELO_ELEMENTWISE_TUNING_TABLE_ROW_HPP
