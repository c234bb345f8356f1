// Hash codes are stored and compared across builds, so the tests pin
// worked values rather than only checking that equal inputs agree.
#include "hash.hpp"
#include "singleton.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo_types.h"

namespace hash_test {
// A record that enters a code through its std::hash specialisation.
struct Record {
  uint64_t code;
};
// Underlying int: sign-extended like the instance records' operation kind.
enum SignedKind : int { kMinusOne = -1, kTwo = 2 };
} // namespace hash_test

template <> struct std::hash<hash_test::Record> {
  size_t operator()(const hash_test::Record &record) const {
    return record.code;
  }
};

namespace {

using mirelo::Hash;

TEST(HashTest, SingleValuesWidenBeforeTheCombineStep) {
  EXPECT_EQ(Hash{}(0), 0x9e3779b9u);
  EXPECT_EQ(Hash{}(uint8_t{0}), 0x9e3779b9u);
  EXPECT_EQ(Hash{}(true), 0x9e3779bau);
  EXPECT_EQ(Hash{}(false), 0x9e3779b9u);
  // -1 sign-extends to all ones, so the sum wraps to one below the constant.
  EXPECT_EQ(Hash{}(-1), 0x9e3779b8u);
  EXPECT_EQ(Hash{}(int64_t{-1}), 0x9e3779b8u);
  // An unsigned 32-bit all-ones value is zero-extended.
  EXPECT_EQ(Hash{}(uint32_t{0xFFFFFFFF}), uint64_t{0xFFFFFFFF} + 0x9e3779b9u);
  EXPECT_EQ(Hash{}(), 0u);
}

TEST(HashTest, RecordsUseTheirHashAndEnumerationsTheirUnderlyingType) {
  EXPECT_EQ(Hash{}(hash_test::Record{5}), 5u + 0x9e3779b9u);
  EXPECT_EQ(Hash{}(hash_test::Record{5}, 1), Hash{}(size_t{5}, 1));
  EXPECT_EQ(Hash{}(hash_test::kMinusOne), 0x9e3779b8u);
  EXPECT_EQ(Hash{}(hash_test::kTwo), 0x9e3779bbu);
  // Unsigned 32-bit enumerations are zero-extended.
  EXPECT_EQ(Hash{}(static_cast<mireloOperator_t>(0xFFFFFFFFu)),
            uint64_t{0xFFFFFFFF} + 0x9e3779b9u);
}

TEST(HashTest, StringsUseFnv1a64) {
  EXPECT_EQ(Hash{}(std::string("abc")), 0xe71fa219a378d104u);
  EXPECT_EQ(Hash{}(std::string()), 0xcbf29ce484222325u + 0x9e3779b9u);
  // Bytes enter unsigned: a sign-extended byte would give another code.
  EXPECT_EQ(Hash{}(std::string("\xc3\xa9")), 0x0ac21708554f97bau);
}

TEST(HashTest, LastVectorEntersElementByElement) {
  EXPECT_EQ(Hash{}(std::vector<int>{}), 0u);
  EXPECT_EQ(Hash{}(std::vector<int>{1, 2}), Hash{}(1, 2));
  EXPECT_EQ(Hash{}(std::vector<int>{1, 2}), 0x28cd94bf13u);
}

TEST(HashTest, VectorFollowedByValuesEntersAsOneFoldedValue) {
  const std::vector<int> v{1, 2};
  EXPECT_EQ(Hash{}(v, 7), 0xa4c87f4823fu);
  EXPECT_EQ(Hash{}(7, v), 0xa16fb5d915fu);
  // An empty vector in front still takes one combine step, with value 0.
  EXPECT_EQ(Hash{}(std::vector<int>{}, 0), Hash{}(0, 0));
  EXPECT_NE(Hash{}(std::vector<int>{}, 0), Hash{}(0));
}

TEST(HashTest, ReductionParameterCheckValue) {
  EXPECT_EQ(Hash{}(MIRELO_R_32F, MIRELO_COMPUTE_DESC_32F, MIRELO_R_32F,
                   int32_t{2}, int32_t{1}, MIRELO_OP_ADD, true, false),
            0xebe54e09ac74f9d6u);
}

// The instance-record code: twelve values with vectors both in front and
// last, then that code folded once more as a record's std::hash value.
TEST(HashTest, InstanceRecordWorkedValue) {
  const std::vector<mireloDataType_t> types{MIRELO_R_32F};
  const std::vector<int32_t> none;
  const size_t recordCode = Hash{}(types, types, int32_t{0}, int32_t{2}, 0, 0,
                                   0, 0, 0, none, none, none);
  EXPECT_EQ(Hash{}(recordCode), 0xb79dd2e14dade68bu);
  const size_t withZero = Hash{}(types, types, int32_t{0}, int32_t{2}, 0, 0, 0,
                                 0, 0, none, none, std::vector<int32_t>{0});
  EXPECT_EQ(Hash{}(withZero), 0xa2c1fe04a6fd9f78u);
}

TEST(HashTest, SeededFormContinuesARunningSeed) {
  size_t seed = 0;
  Hash{}(seed, 1);
  Hash{}(seed, 2);
  EXPECT_EQ(seed, Hash{}(1, 2));
  Hash{}(seed, std::vector<int>{3, 4});
  EXPECT_EQ(seed, Hash{}(1, 2, 3, 4));
}

// --- LazySingleton ---------------------------------------------------------

std::atomic<int> gConstructions{0};

struct Counted : mirelo::LazySingleton<Counted> {
  Counted() {
    ++gConstructions;
    // Widen the window in which a second thread could construct again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

TEST(LazySingletonTest, ConcurrentFirstCallsConstructOnce) {
  std::vector<std::thread> threads;
  std::vector<const Counted *> seen(8, nullptr);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = Counted::instance().get(); });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(gConstructions.load(), 1);
  for (const Counted *p : seen)
    EXPECT_EQ(p, seen.front());
  EXPECT_EQ(&Counted::instance(), &Counted::instance());
  EXPECT_NE(Counted::instance(), nullptr);
}

int gAttempts = 0;

struct FailsOnce : mirelo::LazySingleton<FailsOnce> {
  FailsOnce() {
    if (++gAttempts == 1)
      throw std::runtime_error("first construction fails");
  }
};

TEST(LazySingletonTest, ThrowingConstructionIsRetriedOnTheNextCall) {
  EXPECT_THROW(FailsOnce::instance(), std::runtime_error);
  ASSERT_NE(FailsOnce::instance(), nullptr);
  EXPECT_EQ(gAttempts, 2);
  FailsOnce::instance();
  EXPECT_EQ(gAttempts, 2);
}

} // namespace
