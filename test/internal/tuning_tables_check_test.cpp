// Checks the committed rows of the three elementwise tuning tables against
// what is known of the tuning independently of the generator that wrote
// them: the key space and row order, the rows known key by key, the catalogue
// of records and the rules every row obeys. Then checks that the compiled
// selection answers every key with its row, so what is checked is also what
// the library ships, and probes the selection's other paths.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "library/src/elementwise/elementwise_instance_selection.hpp"
#include "library/src/elementwise/elementwise_tuning_table_row.hpp"

namespace mirelo {
// Lets a failed comparison show both records field by field.
static void PrintTo(const InstanceHyperParams &params, std::ostream *os) {
  *os << "{" << params.mBlockSize << ", " << params.mM0PerBlock << ", " << params.mM1PerBlock
      << ", " << params.mM0PerThread << ", " << params.mM1PerThread << ", "
      << testing::PrintToString(params.mThreadClusterArrangeOrder) << ", "
      << testing::PrintToString(params.mInScalarPerVectorSeq) << ", "
      << testing::PrintToString(params.mOutScalarPerVectorSeq) << "}";
}
} // namespace mirelo

namespace {

using mirelo::InstanceHyperParams;
using mirelo::TuningTableRow;

// The committed rank-2 rows, pulled into a constexpr array by including the generated .inc file.
// CompiledTuningTables further down checks that the library's selection answers with these same
// rows.
constexpr TuningTableRow kRank2Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank2.inc"
};
// The rank-3 rows, included the same way.
constexpr TuningTableRow kRank3Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank3.inc"
};
// The rank-4 rows, included the same way.
constexpr TuningTableRow kRank4Rows[] = {
#include "library/src/elementwise/elementwise_instance_selection_rank4.inc"
};

// A tuned record as the catalogues list it: the two per-thread extents are
// one side and the input and output widths one width; the checks below make
// sure every row agrees with that shape before it is compared.
struct Record {
  // Threads per block.
  int block;
  int m0PerBlock;
  int m1PerBlock;
  // Stands for both per-thread extents, which every well-formed row keeps equal.
  int perThread;
  std::array<int, 2> arrangeOrder;
  // Stands for both the input and the output scalars per vector.
  int width;

  // Compares all six fields, arrange order included.
  friend bool operator==(const Record &, const Record &) = default;
};

// Prints in the order and shape of InstanceHyperParams, repeating perThread and width, so a
// failing Record reads like the record it came from.
std::ostream &operator<<(std::ostream &os, const Record &r) {
  return os << "{" << r.block << ", " << r.m0PerBlock << ", " << r.m1PerBlock << ", "
            << r.perThread << ", " << r.perThread << ", {" << r.arrangeOrder[0] << ", "
            << r.arrangeOrder[1] << "}, {" << r.width << "}, {" << r.width << "}}";
}

// Keeps M0 per thread as the side and the input width as the width. M1 per thread and the output
// width are dropped here; expectWellFormedRows is what checks they match the kept values.
Record recordOf(const TuningTableRow &row) {
  return {row.mBlockSize,
          row.mM0PerBlock,
          row.mM1PerBlock,
          row.mM0PerThread,
          {row.mThreadClusterArrangeOrder[0], row.mThreadClusterArrangeOrder[1]},
          row.mInScalarPerVector};
}

// A key taken apart; the key space checks make sure it round-trips.
struct Key {
  // The three leading underscore fields joined again, for example "MIRELO_R_16F".
  std::string type;
  std::vector<size_t> extents;
  std::vector<int> order;
};

// Splits on '_'. For example, "MIRELO_R_32F_33554432_32_1_0" with rank 2 gives 7 = 3 + 2·2 fields:
// type "MIRELO_R_32F", extents {33554432, 32} and order {1, 0}. Any other field count returns an
// empty Key. A field that is not a number makes stoull or stoi throw.
Key parseKey(const std::string &text, size_t rank) {
  std::vector<std::string> fields;
  std::stringstream stream(text);
  for (std::string field; std::getline(stream, field, '_');)
    fields.push_back(field);
  Key key;
  if (fields.size() != 3 + 2 * rank)
    return key;
  key.type = fields[0] + "_" + fields[1] + "_" + fields[2];
  for (size_t i = 0; i < rank; ++i)
    key.extents.push_back(std::stoull(fields[3 + i]));
  for (size_t i = 0; i < rank; ++i)
    key.order.push_back(std::stoi(fields[3 + rank + i]));
  return key;
}

// The product in 64 bits; an empty list gives 1.
uint64_t productOf(const std::vector<size_t> &extents) {
  uint64_t product = 1;
  for (size_t e : extents)
    product *= e;
  return product;
}

// The inverse of parseKey: the type, then each extent, then each order position, all joined with
// '_'.
std::string keyText(const std::string &type, const std::vector<size_t> &extents,
                    const std::vector<int> &order) {
  std::string text = type;
  for (size_t e : extents)
    text.append("_").append(std::to_string(e));
  for (int p : order)
    text.append("_").append(std::to_string(p));
  return text;
}

// Every key of a table, in row order: types, then extent points by edge
// indices in lexicographic order (indices adding up to at most maxIndexSum),
// then output orders in lexicographic order.
std::vector<std::string> keySpace(size_t rank, size_t edgeCount, unsigned shiftPerEdge,
                                  size_t maxIndexSum) {
  // Starting from the identity, next_permutation steps through all rank! orders in lexicographic
  // order; rank 2 gives {0, 1} and then {1, 0}. The loop ends when next_permutation wraps back to
  // the identity and returns false.
  std::vector<std::vector<int>> orders;
  std::vector<int> order(rank);
  for (size_t i = 0; i < rank; ++i)
    order[i] = static_cast<int>(i);
  do
    orders.push_back(order);
  while (std::next_permutation(order.begin(), order.end()));

  // All 16F keys come before all 32F keys, matching the row order.
  std::vector<std::string> keys;
  for (const char *type : {"MIRELO_R_16F", "MIRELO_R_32F"}) {
    std::vector<size_t> indices(rank, 0);
    // The index tuple works like an odometer. Index i stands for the extent 32 <<
    // (shiftPerEdge·i).
    while (true) {
      size_t sum = 0;
      std::vector<size_t> extents;
      for (size_t index : indices) {
        sum += index;
        extents.push_back(size_t{32} << (shiftPerEdge * index));
      }
      // A tuple whose index sum exceeds maxIndexSum adds no keys, but the walk still passes
      // through it.
      if (sum <= maxIndexSum)
        for (const auto &o : orders)
          keys.push_back(keyText(type, extents, o));
      // Next index tuple, last position fastest.
      size_t position = rank;
      // For example, with rank 2 and edgeCount 21, (0, 20) steps to (0, 21). That resets to (0, 0)
      // and carries left, giving (1, 0). When the first index wraps as well, position reaches 0
      // and every tuple has been visited.
      while (position > 0 && ++indices[position - 1] == edgeCount)
        indices[--position] = 0;
      if (position == 0)
        break;
    }
  }
  return keys;
}

// The rows' keys in row order, for comparing with keySpace.
template <size_t N> std::vector<std::string> keysOf(const TuningTableRow (&rows)[N]) {
  std::vector<std::string> keys;
  for (const TuningTableRow &row : rows)
    keys.emplace_back(row.mKey);
  return keys;
}

// A linear search returning the first row with an equal key, or nullptr. Callers assert on the
// result before dereferencing it.
template <size_t N>
const TuningTableRow *findRow(const TuningTableRow (&rows)[N], const std::string &key) {
  for (const TuningTableRow &row : rows)
    if (key == row.mKey)
      return &row;
  return nullptr;
}

// value & (value - 1) clears the lowest set bit, so it is zero only when a single bit is set: 8 &
// 7 = 0, but 12 & 11 = 8. value > 0 rules out 0 and negative values.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// The shape every tuned record has, whatever its table.
template <size_t N> void expectWellFormedRows(const TuningTableRow (&rows)[N]) {
  for (const TuningTableRow &row : rows) {
    SCOPED_TRACE(row.mKey);
    EXPECT_EQ(row.mM0PerThread, row.mM1PerThread);
    EXPECT_EQ(row.mInScalarPerVector, row.mOutScalarPerVector);
    std::array<int, 2> order{row.mThreadClusterArrangeOrder[0], row.mThreadClusterArrangeOrder[1]};
    EXPECT_TRUE(order == (std::array<int, 2>{0, 1}) || order == (std::array<int, 2>{1, 0}));
    EXPECT_TRUE(row.mBlockSize == 32 || row.mBlockSize == 64 || row.mBlockSize == 128 ||
                row.mBlockSize == 256);
    EXPECT_TRUE(isPowerOfTwo(row.mM0PerBlock) && row.mM0PerBlock >= 16 && row.mM0PerBlock <= 256);
    EXPECT_TRUE(isPowerOfTwo(row.mM1PerBlock) && row.mM1PerBlock >= 16 && row.mM1PerBlock <= 256);
    // ASSERT rather than EXPECT, because the lines below divide by the per-thread extent. A
    // failure returns from the function and skips the remaining rows.
    ASSERT_TRUE(row.mM0PerThread == 4 || row.mM0PerThread == 8 || row.mM0PerThread == 16);
    EXPECT_EQ(row.mM0PerBlock % row.mM0PerThread, 0);
    EXPECT_EQ(row.mM1PerBlock % row.mM1PerThread, 0);
    EXPECT_TRUE(isPowerOfTwo(row.mInScalarPerVector));
    EXPECT_EQ(row.mM0PerThread % row.mInScalarPerVector, 0) << "width must divide the tile";
    // Widths equal the tile side for 4 and 8; only the 16 tile narrows them.
    if (row.mM0PerThread != 16) {
      EXPECT_TRUE(row.mInScalarPerVector == row.mM0PerThread || row.mInScalarPerVector < 4);
    }
    // Threads per block: the tile grid covers the block, except for the
    // 256/128x128/16 family, whose grid is a quarter of its block.
    int grid = (row.mM0PerBlock / row.mM0PerThread) * (row.mM1PerBlock / row.mM1PerThread);
    bool quarterGrid = row.mBlockSize == 256 && row.mM0PerBlock == 128 &&
                       row.mM1PerBlock == 128 && row.mM0PerThread == 16;
    EXPECT_EQ(grid, quarterGrid ? 64 : row.mBlockSize);
    // {1, 0} only in that family.
    if (order == (std::array<int, 2>{1, 0})) {
      EXPECT_TRUE(quarterGrid);
    }
  }
}

// Entry number (from 1) of a record in a catalogue, 0 when absent.
int catalogueEntry(const std::vector<Record> &catalogue, const Record &record) {
  // Numbering from 1 matches the entry and tuple numbers the tests below use.
  auto it = std::find(catalogue.begin(), catalogue.end(), record);
  return it == catalogue.end() ? 0 : static_cast<int>(it - catalogue.begin()) + 1;
}

// --- Rank 2 -------------------------------------------------------------------

const std::vector<Record> kRank2Catalogue = {
    {32, 16, 32, 4, {0, 1}, 4},      {32, 32, 16, 4, {0, 1}, 4},
    {64, 16, 64, 4, {0, 1}, 4},      {64, 32, 32, 4, {0, 1}, 4},
    {128, 16, 128, 4, {0, 1}, 4},    {128, 32, 64, 4, {0, 1}, 4},
    {128, 64, 32, 4, {0, 1}, 4},     {256, 32, 128, 4, {0, 1}, 4},
    {256, 64, 64, 4, {0, 1}, 4},     {32, 32, 64, 8, {0, 1}, 8},
    {64, 32, 128, 8, {0, 1}, 8},     {64, 64, 64, 8, {0, 1}, 8},
    {64, 128, 32, 8, {0, 1}, 8},     {128, 32, 256, 8, {0, 1}, 8},
    {128, 64, 128, 8, {0, 1}, 8},    {128, 128, 64, 8, {0, 1}, 8},
    {256, 64, 256, 8, {0, 1}, 8},    {256, 128, 128, 8, {0, 1}, 8},
    {256, 256, 64, 8, {0, 1}, 8},    {256, 128, 128, 16, {0, 1}, 4},
    {256, 128, 128, 16, {0, 1}, 8},  {256, 128, 128, 16, {0, 1}, 16},
    {256, 128, 128, 16, {1, 0}, 4},  {256, 128, 128, 16, {1, 0}, 16},
};

TEST(TuningTableRank2Check, KeySpaceInRowOrder) {
  // With 21 edges and shift 1, the extents run from 32 to 32 << 20 = 33554432. There are 231 index
  // pairs with sum at most 20; times 2 orders and 2 types, that makes 924 keys.
  auto expected = keySpace(2, 21, 1, 20);
  ASSERT_EQ(expected.size(), 924u);
  EXPECT_EQ(keysOf(kRank2Rows), expected);
  EXPECT_EQ(std::string(kRank2Rows[0].mKey), "MIRELO_R_16F_32_32_0_1");
  // The last row is the 32F point (20, 0) with order 1_0.
  EXPECT_EQ(std::string(kRank2Rows[923].mKey), "MIRELO_R_32F_33554432_32_1_0");
}

TEST(TuningTableRank2Check, FixedRows) {
  // Each pair is a key and the catalogue entry, numbered from 1, that its row must hold. For
  // example, "MIRELO_R_16F_32_32_1_0" with 1 must hold {32, 16, 32, 4, {0, 1}, 4}.
  const std::vector<std::pair<const char *, int>> fixed = {
      {"MIRELO_R_16F_32_32_0_1", 9},          {"MIRELO_R_16F_32_32_1_0", 1},
      {"MIRELO_R_32F_32_32_0_1", 6},          {"MIRELO_R_32F_32_32_1_0", 2},
      {"MIRELO_R_16F_33554432_32_0_1", 5},    {"MIRELO_R_16F_33554432_32_1_0", 11},
      {"MIRELO_R_16F_32_33554432_0_1", 1},    {"MIRELO_R_16F_32_33554432_1_0", 13},
      {"MIRELO_R_32F_33554432_32_0_1", 11},   {"MIRELO_R_32F_33554432_32_1_0", 14},
      {"MIRELO_R_32F_32_33554432_0_1", 7},    {"MIRELO_R_32F_32_33554432_1_0", 7},
      {"MIRELO_R_16F_128_1024_0_1", 11},      {"MIRELO_R_16F_256_16384_1_0", 22},
      {"MIRELO_R_16F_4096_4096_1_0", 18},     {"MIRELO_R_16F_8192_8192_1_0", 20},
      {"MIRELO_R_16F_16384_16384_1_0", 23},   {"MIRELO_R_16F_65536_128_0_1", 24},
      {"MIRELO_R_32F_1024_4096_1_0", 9},      {"MIRELO_R_32F_2097152_128_1_0", 9},
      {"MIRELO_R_32F_32768_512_0_1", 3},      {"MIRELO_R_32F_32768_256_1_0", 21},
      {"MIRELO_R_32F_2048_524288_0_1", 19},
  };
  for (const auto &[key, entry] : fixed) {
    const TuningTableRow *row = findRow(kRank2Rows, key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(recordOf(*row), kRank2Catalogue[entry - 1]) << key;
  }
  // The worked value the bucket-edge test relies on, spelled out in full.
  EXPECT_EQ(recordOf(*findRow(kRank2Rows, "MIRELO_R_32F_33554432_32_0_1")),
            (Record{64, 32, 128, 8, {0, 1}, 8}));
}

TEST(TuningTableRank2Check, RowsKeepTheRules) {
  expectWellFormedRows(kRank2Rows);
  // Catalogue entries allowed only in 16F rows or only in 32F rows.
  const std::set<int> only16F = {13, 15, 18, 23}, only32F = {2, 6, 7, 19, 21};
  // Catalogue entries allowed only with output order 0_1 or only with 1_0.
  const std::set<int> onlyOrder01 = {5, 8}, onlyOrder10 = {20, 21, 23};
  for (const TuningTableRow &row : kRank2Rows) {
    SCOPED_TRACE(row.mKey);
    Key key = parseKey(row.mKey, 2);
    Record record = recordOf(row);
    int entry = catalogueEntry(kRank2Catalogue, record);
    // Stops at the first record outside the catalogue, since the set checks below rely on its
    // entry number.
    ASSERT_NE(entry, 0) << "not a catalogue record: " << record;
    bool is16F = key.type == "MIRELO_R_16F";
    bool order01 = key.order == std::vector<int>{0, 1};
    // The largest product in the rank-2 key space is 1024·33554432 = 2^30, well within 64 bits.
    uint64_t problem = productOf(key.extents);
    // Width 16 only with the 16 tile.
    if (record.width == 16) {
      EXPECT_EQ(record.perThread, 16);
    }
    // Small problems use the 4 tile; the 16 tile needs at least 2^22 elements.
    if (problem <= 65536) {
      EXPECT_EQ(record.perThread, 4);
    }
    // 4194304 is 2^22.
    if (problem < 4194304) {
      EXPECT_NE(record.perThread, 16);
    }
    // Arrange order {1, 0} is ruled out only for a 32F key with output order 0_1.
    if (record.arrangeOrder == std::array<int, 2>{1, 0}) {
      EXPECT_FALSE(!is16F && order01);
    }
    if (only16F.count(entry)) {
      EXPECT_TRUE(is16F) << "entry " << entry;
    }
    if (only32F.count(entry)) {
      EXPECT_FALSE(is16F) << "entry " << entry;
    }
    if (onlyOrder01.count(entry)) {
      EXPECT_TRUE(order01) << "entry " << entry;
    }
    if (onlyOrder10.count(entry)) {
      EXPECT_FALSE(order01) << "entry " << entry;
    }
  }
}

// --- Rank 3 -------------------------------------------------------------------

const std::vector<Record> kRank3Catalogue = {
    {32, 32, 64, 8, {0, 1}, 8},      {32, 64, 32, 8, {0, 1}, 8},
    {64, 16, 64, 4, {0, 1}, 4},      {64, 32, 32, 4, {0, 1}, 4},
    {64, 32, 128, 8, {0, 1}, 8},     {64, 64, 16, 4, {0, 1}, 4},
    {64, 64, 64, 8, {0, 1}, 8},      {64, 128, 32, 8, {0, 1}, 8},
    {128, 16, 128, 4, {0, 1}, 4},    {128, 32, 64, 4, {0, 1}, 4},
    {128, 32, 256, 8, {0, 1}, 8},    {128, 64, 32, 4, {0, 1}, 4},
    {128, 64, 128, 8, {0, 1}, 8},    {128, 128, 16, 4, {0, 1}, 4},
    {128, 128, 64, 8, {0, 1}, 8},    {128, 256, 32, 8, {0, 1}, 8},
    {256, 32, 128, 4, {0, 1}, 4},    {256, 64, 64, 4, {0, 1}, 4},
    {256, 64, 256, 8, {0, 1}, 8},    {256, 128, 32, 4, {0, 1}, 4},
    {256, 128, 128, 8, {0, 1}, 8},   {256, 128, 128, 16, {0, 1}, 4},
    {256, 128, 128, 16, {0, 1}, 8},  {256, 128, 128, 16, {0, 1}, 16},
    {256, 128, 128, 16, {1, 0}, 4},  {256, 128, 128, 16, {1, 0}, 16},
    {256, 256, 64, 8, {0, 1}, 8},
};

TEST(TuningTableRank3Check, KeySpaceInRowOrder) {
  // Shift 2 gives the edges 32, 128, and so on up to 32 << 14 = 524288. There are 120 index
  // triples with sum at most 7; times 6 orders and 2 types, that makes 1440 keys.
  auto expected = keySpace(3, 8, 2, 7);
  ASSERT_EQ(expected.size(), 1440u);
  EXPECT_EQ(keysOf(kRank3Rows), expected);
}

TEST(TuningTableRank3Check, FixedRowsAtTheirRowNumbers) {
  const Record small{64, 32, 32, 4, {0, 1}, 4};
  const Record wide{64, 32, 128, 8, {0, 1}, 8};
  const Record first16F{128, 16, 128, 4, {0, 1}, 4};
  // Rows 1 to 6 are the six orders of the smallest point. Row 43 is the eighth index triple, (0,
  // 0, 7), with its first order: 7·6 + 1. Rows 715 to 720 are the six orders of (7, 0, 0), the
  // last 16F triple, and row 721 is the first 32F row.
  const std::vector<std::tuple<int, const char *, Record>> fixed = {
      {1, "MIRELO_R_16F_32_32_32_0_1_2", small},
      {2, "MIRELO_R_16F_32_32_32_0_2_1", small},
      {3, "MIRELO_R_16F_32_32_32_1_0_2", small},
      {4, "MIRELO_R_16F_32_32_32_1_2_0", small},
      {5, "MIRELO_R_16F_32_32_32_2_0_1", small},
      {6, "MIRELO_R_16F_32_32_32_2_1_0", small},
      {43, "MIRELO_R_16F_32_32_524288_0_1_2", {128, 256, 32, 8, {0, 1}, 8}},
      {238, "MIRELO_R_16F_128_32_2048_1_2_0", {256, 128, 128, 16, {1, 0}, 16}},
      {469, "MIRELO_R_16F_512_512_2048_0_1_2", {256, 128, 128, 16, {0, 1}, 8}},
      {715, "MIRELO_R_16F_524288_32_32_0_1_2", first16F},
      {716, "MIRELO_R_16F_524288_32_32_0_2_1", first16F},
      {717, "MIRELO_R_16F_524288_32_32_1_0_2", wide},
      {718, "MIRELO_R_16F_524288_32_32_1_2_0", wide},
      {719, "MIRELO_R_16F_524288_32_32_2_0_1", wide},
      {720, "MIRELO_R_16F_524288_32_32_2_1_0", wide},
      {721, "MIRELO_R_32F_32_32_32_0_1_2", {128, 32, 64, 4, {0, 1}, 4}},
      {722, "MIRELO_R_32F_32_32_32_0_2_1", {128, 16, 128, 4, {0, 1}, 4}},
      {723, "MIRELO_R_32F_32_32_32_1_0_2", {128, 32, 64, 4, {0, 1}, 4}},
      {724, "MIRELO_R_32F_32_32_32_1_2_0", {128, 32, 64, 4, {0, 1}, 4}},
      {725, "MIRELO_R_32F_32_32_32_2_0_1", {128, 16, 128, 4, {0, 1}, 4}},
      {726, "MIRELO_R_32F_32_32_32_2_1_0", {64, 32, 32, 4, {0, 1}, 4}},
      {763, "MIRELO_R_32F_32_32_524288_0_1_2", {256, 128, 32, 4, {0, 1}, 4}},
      {764, "MIRELO_R_32F_32_32_524288_0_2_1", {256, 128, 32, 4, {0, 1}, 4}},
      {765, "MIRELO_R_32F_32_32_524288_1_0_2", {256, 128, 32, 4, {0, 1}, 4}},
      {766, "MIRELO_R_32F_32_32_524288_1_2_0", {64, 32, 32, 4, {0, 1}, 4}},
      {767, "MIRELO_R_32F_32_32_524288_2_0_1", {256, 128, 32, 4, {0, 1}, 4}},
      {768, "MIRELO_R_32F_32_32_524288_2_1_0", {128, 64, 32, 4, {0, 1}, 4}},
      {943, "MIRELO_R_32F_128_32_128_0_1_2", {128, 32, 64, 4, {0, 1}, 4}},
      {1009, "MIRELO_R_32F_128_128_32768_0_1_2", {256, 128, 128, 16, {0, 1}, 16}},
      {1435, "MIRELO_R_32F_524288_32_32_0_1_2", {128, 32, 256, 8, {0, 1}, 8}},
      {1436, "MIRELO_R_32F_524288_32_32_0_2_1", {128, 32, 256, 8, {0, 1}, 8}},
      {1437, "MIRELO_R_32F_524288_32_32_1_0_2", {64, 16, 64, 4, {0, 1}, 4}},
      {1438, "MIRELO_R_32F_524288_32_32_1_2_0", {64, 64, 64, 8, {0, 1}, 8}},
      {1439, "MIRELO_R_32F_524288_32_32_2_0_1", {32, 32, 64, 8, {0, 1}, 8}},
      {1440, "MIRELO_R_32F_524288_32_32_2_1_0", {256, 128, 128, 16, {0, 1}, 4}},
  };
  for (const auto &[rowNumber, key, record] : fixed) {
    // Row numbers count from 1, so the array index is one less.
    const TuningTableRow &row = kRank3Rows[rowNumber - 1];
    EXPECT_EQ(std::string(row.mKey), key) << "row " << rowNumber;
    EXPECT_EQ(recordOf(row), record) << key;
  }
}

TEST(TuningTableRank3Check, RowsKeepTheInvariants) {
  expectWellFormedRows(kRank3Rows);
  for (const TuningTableRow &row : kRank3Rows) {
    SCOPED_TRACE(row.mKey);
    Record record = recordOf(row);
    EXPECT_NE(catalogueEntry(kRank3Catalogue, record), 0) << "not in the value domain: " << record;
    // The 16-per-thread family only for problems of at least 2^23 elements.
    if (record.perThread == 16) {
      // 1 << 23 is 8388608. Row 469, for example, passes with 512·512·2048 = 2^29.
      EXPECT_GE(productOf(parseKey(row.mKey, 3).extents), uint64_t{1} << 23);
    }
  }
}

// --- Rank 4 -------------------------------------------------------------------

const std::vector<Record> kRank4Catalogue = {
    {32, 16, 32, 4, {0, 1}, 4},      {32, 32, 16, 4, {0, 1}, 4},
    {32, 32, 64, 8, {0, 1}, 8},      {32, 64, 32, 8, {0, 1}, 8},
    {64, 32, 32, 4, {0, 1}, 4},      {64, 32, 128, 8, {0, 1}, 8},
    {64, 64, 16, 4, {0, 1}, 4},      {64, 64, 64, 8, {0, 1}, 8},
    {64, 128, 32, 8, {0, 1}, 8},     {128, 32, 64, 4, {0, 1}, 4},
    {128, 32, 256, 8, {0, 1}, 8},    {128, 64, 32, 4, {0, 1}, 4},
    {128, 64, 128, 8, {0, 1}, 8},    {128, 128, 16, 4, {0, 1}, 4},
    {128, 128, 64, 8, {0, 1}, 8},    {128, 256, 32, 8, {0, 1}, 8},
    {256, 32, 128, 4, {0, 1}, 4},    {256, 64, 64, 4, {0, 1}, 1},
    {256, 64, 64, 4, {0, 1}, 2},     {256, 64, 64, 4, {0, 1}, 4},
    {256, 64, 256, 8, {0, 1}, 8},    {256, 128, 32, 4, {0, 1}, 4},
    {256, 128, 128, 8, {0, 1}, 1},   {256, 128, 128, 8, {0, 1}, 8},
    {256, 128, 128, 16, {0, 1}, 4},  {256, 128, 128, 16, {0, 1}, 8},
    {256, 128, 128, 16, {0, 1}, 16}, {256, 128, 128, 16, {1, 0}, 4},
    {256, 128, 128, 16, {1, 0}, 8},  {256, 256, 64, 8, {0, 1}, 8},
};

TEST(TuningTableRank4Check, KeySpaceInRowOrder) {
  // Shift 3 gives the edges 32, 256, 2048 and 16384. There are 35 index quadruples with sum at
  // most 3; times 24 orders and 2 types, that makes 1680 keys.
  auto expected = keySpace(4, 4, 3, 3);
  ASSERT_EQ(expected.size(), 1680u);
  EXPECT_EQ(keysOf(kRank4Rows), expected);
  // 131072 is the next edge, 32 << 12, which no rank-4 key may name.
  for (const TuningTableRow &row : kRank4Rows)
    EXPECT_EQ(std::string(row.mKey).find("131072"), std::string::npos) << row.mKey;
}

TEST(TuningTableRank4Check, TellingRows) {
  // Each pair is a key and the tuple number, counted from 1, of its record in kRank4Catalogue.
  const std::vector<std::pair<const char *, int>> fixed = {
      {"MIRELO_R_16F_32_32_32_32_0_1_2_3", 9},     {"MIRELO_R_16F_32_32_32_32_1_2_0_3", 4},
      {"MIRELO_R_16F_32_256_32_2048_1_0_2_3", 27}, {"MIRELO_R_16F_256_32_32_256_1_0_2_3", 28},
      {"MIRELO_R_16F_256_32_32_2048_3_1_0_2", 23}, {"MIRELO_R_16F_2048_32_32_32_0_1_2_3", 27},
      {"MIRELO_R_16F_16384_32_32_32_0_1_2_3", 17}, {"MIRELO_R_32F_32_32_32_32_0_1_2_3", 5},
      {"MIRELO_R_32F_32_32_32_32_1_2_0_3", 12},    {"MIRELO_R_32F_32_32_32_16384_1_0_2_3", 19},
      {"MIRELO_R_32F_32_256_32_2048_2_0_3_1", 2},  {"MIRELO_R_32F_256_32_32_256_0_1_2_3", 18},
      {"MIRELO_R_32F_256_32_256_256_1_3_2_0", 29}, {"MIRELO_R_32F_16384_32_32_32_3_2_1_0", 25},
  };
  for (const auto &[key, tuple] : fixed) {
    const TuningTableRow *row = findRow(kRank4Rows, key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(recordOf(*row), kRank4Catalogue[tuple - 1]) << key;
  }
  EXPECT_EQ(std::string(kRank4Rows[0].mKey), "MIRELO_R_16F_32_32_32_32_0_1_2_3");
  EXPECT_EQ(std::string(kRank4Rows[1679].mKey), "MIRELO_R_32F_16384_32_32_32_3_2_1_0");
  // Tuple 2 occurs in exactly one row.
  int tuple2Rows = 0;
  // A bool adds 0 or 1, so the loop counts the rows holding tuple 2, the record {32, 32, 16, 4,
  // {0, 1}, 4}.
  for (const TuningTableRow &row : kRank4Rows)
    tuple2Rows += recordOf(row) == kRank4Catalogue[1];
  EXPECT_EQ(tuple2Rows, 1);
}

TEST(TuningTableRank4Check, SmallestPointWhole) {
  // Covers the 48 rows of the all-32 point, 24 orders for each type. A 16F row holds tuple 4
  // unless its order is listed in half. A 32F row holds 12 for the four orders in single12 and 5
  // otherwise.
  const std::set<std::string> single12 = {"1_2_0_3", "1_2_3_0", "1_3_0_2", "1_3_2_0"};
  const std::map<std::string, int> half = {
      {"0_1_2_3", 9}, {"0_1_3_2", 9}, {"0_2_1_3", 9},  {"0_2_3_1", 9}, {"0_3_1_2", 9},
      {"0_3_2_1", 9}, {"1_3_2_0", 9}, {"2_3_1_0", 9},  {"1_0_2_3", 12}, {"1_3_0_2", 12},
      {"3_0_2_1", 5}};
  int checked = 0;
  for (const TuningTableRow &row : kRank4Rows) {
    std::string key = row.mKey;
    const std::string halfPrefix = "MIRELO_R_16F_32_32_32_32_";
    const std::string singlePrefix = "MIRELO_R_32F_32_32_32_32_";
    int tuple = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test. Rows of any
    // other point are skipped and not counted.
    if (key.rfind(halfPrefix, 0) == 0) {
      auto it = half.find(key.substr(halfPrefix.size()));
      tuple = it == half.end() ? 4 : it->second;
    } else if (key.rfind(singlePrefix, 0) == 0) {
      tuple = single12.count(key.substr(singlePrefix.size())) ? 12 : 5;
    } else {
      continue;
    }
    ++checked;
    EXPECT_EQ(recordOf(row), kRank4Catalogue[tuple - 1]) << key;
  }
  // 24 orders times 2 types. This shows the prefixes matched exactly the rows of the smallest
  // point.
  EXPECT_EQ(checked, 48);
}

TEST(TuningTableRank4Check, RowsKeepTheRules) {
  expectWellFormedRows(kRank4Rows);
  // Tuples that may appear only where the first extent is at least 256, the second edge.
  const std::set<int> wideFirstExtentOnly = {3, 11, 18, 23, 25, 26, 28, 29};
  for (const TuningTableRow &row : kRank4Rows) {
    SCOPED_TRACE(row.mKey);
    Key key = parseKey(row.mKey, 4);
    int tuple = catalogueEntry(kRank4Catalogue, recordOf(row));
    ASSERT_NE(tuple, 0) << "not in the vocabulary: " << recordOf(row);
    if (wideFirstExtentOnly.count(tuple)) {
      EXPECT_GE(key.extents[0], 256u) << "tuple " << tuple;
    }
    // Tuple 19, {256, 64, 64, 4, {0, 1}, 2}, may appear only in 32F rows.
    if (tuple == 19) {
      EXPECT_EQ(key.type, "MIRELO_R_32F");
    }
  }
}

// --- The compiled tables --------------------------------------------------------

const InstanceHyperParams kDefault{256, 64, 64, 4, 4, {0, 1}, {4}, {4}};

mireloDataType_t typeOfKey(const std::string &type) {
  // Any type text other than "MIRELO_R_16F" maps to 32F; the keys hold only these two types.
  return type == "MIRELO_R_16F" ? MIRELO_R_16F : MIRELO_R_32F;
}

// An edge extent is its own representative, so selecting with a key's
// extents must reach exactly that key's row.
template <size_t N> void expectSelectionAnswersEveryRow(const TuningTableRow (&rows)[N], int rank) {
  // Each row is selected with one input type and one output type, the key's order as the output
  // mode, and the rank as numDim. The expectation goes through toInstanceHyperParams, so all eight
  // fields are compared, not only the six a Record keeps.
  for (const TuningTableRow &row : rows) {
    SCOPED_TRACE(row.mKey);
    Key key = parseKey(row.mKey, static_cast<size_t>(rank));
    std::vector<mireloDataType_t> types{typeOfKey(key.type)};
    EXPECT_EQ(mirelo::selectInstanceParams(key.extents, key.order, types, types, rank),
              mirelo::toInstanceHyperParams(row));
  }
}

TEST(CompiledTuningTables, SelectionAnswersEveryRowWithItsRecord) {
  expectSelectionAnswersEveryRow(kRank2Rows, 2);
  expectSelectionAnswersEveryRow(kRank3Rows, 3);
  expectSelectionAnswersEveryRow(kRank4Rows, 4);
}

// Edge points outside the key space reach no row. Rows that hold a record
// equal to the default cannot be told from a miss, so only points whose
// rows would differ from the default show a stray key; every point is
// probed anyway, with the record compared in full.
TEST(CompiledTuningTables, PointsOutsideTheKeySpaceGetTheDefault) {
  // The same four values keySpace takes.
  struct Space {
    int rank;
    size_t edgeCount;
    unsigned shift;
    size_t maxIndexSum;
  };
  // Rank 4 uses 5 edges here, not 4, so its probes reach 131072, the edge no rank-4 key holds. The
  // counts follow from the totals: rank 2 gives 441 − 231 = 210, rank 3 gives 512 − 120 = 392, and
  // rank 4 gives 625 − 35 = 590.
  for (const Space &space : {Space{2, 21, 1, 20}, Space{3, 8, 2, 7}, Space{4, 5, 3, 3}}) {
    size_t rank = static_cast<size_t>(space.rank);
    std::vector<size_t> indices(rank, 0);
    std::vector<int> identity(rank);
    for (size_t i = 0; i < rank; ++i)
      identity[i] = static_cast<int>(i);
    int probed = 0;
    while (true) {
      size_t sum = 0;
      std::vector<size_t> extents;
      for (size_t index : indices) {
        sum += index;
        extents.push_back(size_t{32} << (space.shift * index));
      }
      // Only points outside the key space are probed, each once per type and only with the
      // identity order.
      if (sum > space.maxIndexSum) {
        for (mireloDataType_t type : {MIRELO_R_16F, MIRELO_R_32F}) {
          SCOPED_TRACE(keyText(type == MIRELO_R_16F ? "MIRELO_R_16F" : "MIRELO_R_32F", extents,
                               identity));
          EXPECT_EQ(mirelo::selectInstanceParams(extents, identity, {type}, {type}, space.rank),
                    kDefault);
        }
        // Counts points, not points times types.
        ++probed;
      }
      size_t position = rank;
      while (position > 0 && ++indices[position - 1] == space.edgeCount)
        indices[--position] = 0;
      if (position == 0)
        break;
    }
    // 210 rank-2 pairs, 392 rank-3 triples, 590 rank-4 points (131072 included).
    EXPECT_EQ(probed, space.rank == 2 ? 210 : space.rank == 3 ? 392 : 590);
  }
}

// --- Probes of the selection ------------------------------------------------------

// The selection's other paths, beyond the last-edge cases the program
// test-elementwise-instance-selection checks: the key it builds, the
// bucketing of small extents, and the fixed answers for problems no table
// holds.
struct SelectionProbe {
  const char *name;
  // The extents, one per dimension.
  std::vector<size_t> lengths;
  // The output order, the same positions a key carries after its extents.
  std::vector<int> outputMode;
  std::vector<mireloDataType_t> typeIn;
  std::vector<mireloDataType_t> typeOut;
  // The rank. Values with no table, such as 1, 5 or −2, get the default.
  int32_t numDim;
  InstanceHyperParams expected;
};

void PrintTo(const SelectionProbe &probe, std::ostream *os) { *os << probe.name; }

// Differs from kDefault only in listing one input width of 4 per input.
const InstanceHyperParams twoInputParams{256, 64, 64, 4, 4, {0, 1}, {4, 4}, {4}};
const InstanceHyperParams threeInputParams{256, 64, 64, 4, 4, {0, 1}, {4, 4, 4}, {4}};

// Tuned rows whose records differ from the fallback, so that a hit and a
// miss cannot be confused.
const InstanceHyperParams rank2Float33554432x32{64, 32, 128, 8, 8, {0, 1}, {8}, {8}};
// Catalogue entry 1 of rank 2. It is also the answer for every probe that buckets down to the 16F
// point 32x32 with order 1_0.
const InstanceHyperParams rank2Half32x32Swapped{32, 16, 32, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank2Half128x1024{64, 32, 128, 8, 8, {0, 1}, {8}, {8}};
// Catalogue entry 24, the only rank-2 record with both width 16 and arrange order {1, 0}.
const InstanceHyperParams rank2Half65536x128{256, 128, 128, 16, 16, {1, 0}, {16}, {16}};
const InstanceHyperParams rank3Float128x32x128{128, 32, 64, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank3Float32Cube210{64, 32, 32, 4, 4, {0, 1}, {4}, {4}};
const InstanceHyperParams rank4Half32Hypercube{64, 128, 32, 8, 8, {0, 1}, {8}, {8}};
const InstanceHyperParams rank4Float16384Reversed{256, 128, 128, 16, 16, {0, 1}, {4}, {4}};

class SelectionProbeTest : public testing::TestWithParam<SelectionProbe> {};

TEST_P(SelectionProbeTest, SelectsExpectedParams) {
  const SelectionProbe &probe = GetParam();
  // Compares all eight fields of the selected record.
  EXPECT_EQ(mirelo::selectInstanceParams(probe.lengths, probe.outputMode, probe.typeIn,
                                         probe.typeOut, probe.numDim),
            probe.expected);
}

// Short names for the two tuned types in the probe list.
const mireloDataType_t F32 = MIRELO_R_32F;
const mireloDataType_t F16 = MIRELO_R_16F;

// Traces of the bucketing probes: {65, 513} reaches the key 128_1024; {33, 1, 100} reaches
// 128_32_128; {33554433, 7} and {40000000000, 32} reach 33554432_32. 16385 lies past 16384, the
// largest extent in any rank-4 key, so it gets the default. {33554432, 64} is the index pair (20,
// 1), whose sum of 21 falls outside the rank-2 key space.
INSTANTIATE_TEST_SUITE_P(
    ElementwiseInstanceSelection, SelectionProbeTest,
    testing::Values(
        // Exact hits: edge extents are their own representatives.
        SelectionProbe{"Rank2ExactHit", {33554432, 32}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"Rank2OutputOrderIsPartOfKey", {32, 32}, {1, 0}, {F16}, {F16}, 2,
                       rank2Half32x32Swapped},
        SelectionProbe{"Rank2HalfHitWithSwappedArrangeOrder", {65536, 128}, {0, 1}, {F16}, {F16},
                       2, rank2Half65536x128},
        SelectionProbe{"Rank3SwappedOrderHit", {32, 32, 32}, {2, 1, 0}, {F32}, {F32}, 3,
                       rank3Float32Cube210},
        SelectionProbe{"Rank4HalfHit", {32, 32, 32, 32}, {0, 1, 2, 3}, {F16}, {F16}, 4,
                       rank4Half32Hypercube},
        SelectionProbe{"Rank4ReversedOrderHit", {16384, 32, 32, 32}, {3, 2, 1, 0}, {F32}, {F32},
                       4, rank4Float16384Reversed},
        // Bucketing: at most 32 goes to 32, anything else up to the next
        // edge, anything above the last edge down to it.
        SelectionProbe{"ExtentsAtOrBelow32", {0, 32}, {1, 0}, {F16}, {F16}, 2,
                       rank2Half32x32Swapped},
        SelectionProbe{"ExtentsBetweenEdgesGoUp", {65, 513}, {0, 1}, {F16}, {F16}, 2,
                       rank2Half128x1024},
        SelectionProbe{"Rank3BetweenEdgesGoUp", {33, 1, 100}, {0, 1, 2}, {F32}, {F32}, 3,
                       rank3Float128x32x128},
        SelectionProbe{"JustAboveLastEdge", {33554433, 7}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"FarAboveLastEdge", {40000000000, 32}, {0, 1}, {F32}, {F32}, 2,
                       rank2Float33554432x32},
        SelectionProbe{"Rank4AboveLastTunedEdge", {16385, 32, 32, 32}, {3, 2, 1, 0}, {F32},
                       {F32}, 4, kDefault},
        // Keys no table holds.
        SelectionProbe{"ProductAboveTableRange", {33554432, 64}, {0, 1}, {F32}, {F32}, 2,
                       kDefault},
        SelectionProbe{"DoubleHasNoTable", {33554432, 32}, {0, 1}, {MIRELO_R_64F},
                       {MIRELO_R_64F}, 2, kDefault},
        SelectionProbe{"BfloatHasNoTable", {32, 32}, {1, 0}, {MIRELO_R_16BF}, {MIRELO_R_16BF}, 2,
                       kDefault},
        SelectionProbe{"UnnamedTypeHasNoTable", {32, 32}, {1, 0},
                       {static_cast<mireloDataType_t>(64)}, {F16}, 2, kDefault},
        SelectionProbe{"NegativeOutputMode", {32, 32}, {-1, 0}, {F16}, {F16}, 2, kDefault},
        SelectionProbe{"Rank5HasNoTable", {32, 32, 32, 32, 32}, {0, 1, 2, 3, 4}, {F32}, {F32}, 5,
                       kDefault},
        SelectionProbe{"Rank1HasNoTable", {32}, {0}, {F32}, {F32}, 1, kDefault},
        SelectionProbe{"NegativeRank", {}, {}, {F32}, {F32}, -2, kDefault},
        SelectionProbe{"MoreExtentsThanRank", {32, 32, 32}, {1, 0}, {F16}, {F16}, 2,
                       kDefault},
        SelectionProbe{"MoreOutputModesThanExtents", {32, 32}, {1, 0, 2}, {F16}, {F16}, 2,
                       kDefault},
        // The output types take no part.
        SelectionProbe{"OutputTypesIgnored", {32, 32}, {1, 0}, {F16}, {}, 2,
                       rank2Half32x32Swapped},
        // Several inputs get fixed sets, whatever else disagrees.
        SelectionProbe{"TwoInputs", {33554432, 32}, {0, 1}, {F32, F32}, {F32}, 2, twoInputParams},
        SelectionProbe{"TwoInputsAnyShape", {7}, {0, 1, 2}, {MIRELO_R_8I, F16}, {}, 9,
                       twoInputParams},
        SelectionProbe{"ThreeInputs", {32, 32, 32}, {0, 1, 2}, {F16, F16, F16}, {F16}, 3,
                       threeInputParams},
        SelectionProbe{"NoInput", {32, 32}, {1, 0}, {}, {F16}, 2, kDefault},
        SelectionProbe{"FourInputs", {32, 32}, {1, 0}, {F16, F16, F16, F16}, {F16}, 2,
                       kDefault}),
    [](const testing::TestParamInfo<SelectionProbe> &info) { return info.param.name; });

} // namespace
