// Kernel hyper-parameters for elementwise operations on the device, and the
// three tuning tables they come from.

#include "library/src/elementwise/elementwise_instance_selection.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>

#include "data_types.hpp"
#include "library/src/elementwise/elementwise_tuning_table_row.hpp"

namespace mirelo {

namespace {

// The rows stay literal, in key order, exactly as the generator wrote them.
constexpr TuningTableRow kRank2Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank2.inc"
};
constexpr TuningTableRow kRank3Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank3.inc"
};
constexpr TuningTableRow kRank4Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank4.inc"
};

static_assert(std::size(kRank2Rows) == 924);
static_assert(std::size(kRank3Rows) == 1440);
static_assert(std::size(kRank4Rows) == 1680);

using TuningTable = std::unordered_map<std::string, InstanceHyperParams>;

// Rows go in in list order with unique-key semantics, so the first row of a
// key would win; no key repeats. No bucket count: the map sizes itself.
template <size_t N> TuningTable buildTuningTable(const TuningTableRow (&rows)[N]) {
  TuningTable table;
  for (const TuningTableRow &row : rows)
    table.emplace(row.mKey, toInstanceHyperParams(row));
  return table;
}

} // namespace

// Built here, in this order, during static initialisation and read-only
// afterwards, so lookups from several threads need no lock. An allocation
// failure while building ends the program before main: there is no useful
// partial table to fall back to.
static const TuningTable lookUpTableRank2 = buildTuningTable(kRank2Rows);
static const TuningTable lookUpTableRank3 = buildTuningTable(kRank3Rows);
static const TuningTable lookUpTableRank4 = buildTuningTable(kRank4Rows);

namespace {

InstanceHyperParams defaultParams() { return {256, 64, 64, 4, 4, {0, 1}, {4}, {4}}; }
InstanceHyperParams twoInputParams() { return {256, 64, 64, 4, 4, {0, 1}, {4, 4}, {4}}; }
InstanceHyperParams threeInputParams() { return {256, 64, 64, 4, 4, {0, 1}, {4, 4, 4}, {4}}; }

// Bucket edges by rank: 32 times 2^k (rank 2), 4^k (rank 3), 8^k (rank 4).
std::vector<std::vector<size_t>> makeEdgeList() {
  std::vector<std::vector<size_t>> edges(5);
  for (size_t k = 0; k <= 20; ++k)
    edges[2].push_back(size_t{32} << k);
  for (size_t k = 0; k <= 7; ++k)
    edges[3].push_back(size_t{32} << (2 * k));
  for (size_t k = 0; k <= 4; ++k)
    edges[4].push_back(size_t{32} << (3 * k));
  return edges;
}

// Each extent becomes the edge of its bucket: 32 for anything up to 32, the
// first edge not below the extent, and the last edge for anything larger,
// so that huge problems still share the tuning of the largest measured one.
// A rank without edges yields an empty point.
std::vector<int32_t> findRepresentPointOfSubSpace(const std::vector<size_t> &lengths) {
  static const std::vector<std::vector<size_t>> edgeList = makeEdgeList();
  std::vector<int32_t> point;
  if (lengths.size() >= edgeList.size() || edgeList[lengths.size()].empty())
    return point;
  const std::vector<size_t> &edges = edgeList[lengths.size()];
  point.reserve(lengths.size());
  for (size_t extent : lengths) {
    size_t representative = 32;
    if (extent > 32) {
      auto edge = std::lower_bound(edges.begin(), edges.end(), extent);
      representative = edge == edges.end() ? edges.back() : *edge;
    }
    point.push_back(static_cast<int32_t>(representative));
  }
  return point;
}

const TuningTable *tuningTableOfRank(index_t numDim) {
  switch (numDim) {
  case 2:
    return &lookUpTableRank2;
  case 3:
    return &lookUpTableRank3;
  case 4:
    return &lookUpTableRank4;
  default:
    return nullptr;
  }
}

} // namespace

InstanceHyperParams selectInstanceParams(const std::vector<size_t> &lengths,
                                         const std::vector<int> &outputMode,
                                         const std::vector<mireloDataType_t> &typeIn,
                                         const std::vector<mireloDataType_t> & /*typeOut*/,
                                         index_t numDim) {
  switch (typeIn.size()) {
  case 1:
    break;
  case 2:
    return twoInputParams();
  case 3:
    return threeInputParams();
  default:
    return defaultParams();
  }

  const TuningTable *table = tuningTableOfRank(numDim);
  if (table == nullptr || lengths.size() != static_cast<size_t>(numDim) ||
      outputMode.size() != lengths.size())
    return defaultParams();

  std::string key = nuvTypeToString(typeIn.front());
  for (int32_t representative : findRepresentPointOfSubSpace(lengths))
    key.append("_").append(std::to_string(representative));
  for (int mode : outputMode)
    key.append("_").append(std::to_string(mode));

  auto row = table->find(key);
  return row == table->end() ? defaultParams() : row->second;
}

} // namespace mirelo
