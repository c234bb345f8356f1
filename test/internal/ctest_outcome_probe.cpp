// Cases on the shared main whose output could pass for another outcome than
// their own: passes and failures that quote skip lines, and programs that
// end early after printing one. ctest_outcome_test registers them in a
// scratch project of its own and checks how CTest counts each; the suite's
// own run never registers them, since most are meant to fail.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// What the shared main prints when the library declines the device, and
// what googletest prints for a skipped case, as a child program's output
// quoted by its parent would show them.
const char kStartupSkipLine[] =
    "Cannot proceed: unsupported host device detected: device 0, probe, warp size 32 "
    "(MIRELO_STATUS_ARCH_MISMATCH). Skipping tests.";
const char kGoogleTestSkipLines[] = "[  SKIPPED ] Child.Case (0 ms)\n"
                                    "[  SKIPPED ] 1 test, listed below:\n"
                                    "[  SKIPPED ] Child.Case";

} // namespace

TEST(Outcome, Passes) { SUCCEED(); }

TEST(Outcome, PassesQuotingSkipLines) {
  std::printf("child output:\n%s\n%s\n", kGoogleTestSkipLines, kStartupSkipLine);
}

TEST(Outcome, Skips) { GTEST_SKIP() << "skipped on purpose"; }

TEST(Outcome, FailsQuotingGoogleTestSkipLines) {
  ADD_FAILURE() << "child output:\n" << kGoogleTestSkipLines;
}

TEST(Outcome, FailsQuotingStartupSkipLine) {
  ADD_FAILURE() << "child output:\n" << kStartupSkipLine;
}

// The program's output ends in the start-up line, as a shared main that
// printed it and then exited with a failure status would leave it.
TEST(Outcome, ExitsWithFailureAfterStartupSkipLine) {
  std::fprintf(stderr, "%s\n", kStartupSkipLine);
  std::exit(1);
}

TEST(Outcome, AbortsAfterStartupSkipLine) {
  std::fprintf(stderr, "%s\n", kStartupSkipLine);
  std::abort();
}

// Status 0 from inside a case is not the start-up skip: a case had begun.
TEST(Outcome, ExitsWithSuccessAfterStartupSkipLine) {
  std::fprintf(stderr, "%s\n", kStartupSkipLine);
  std::exit(0);
}

// The status CTest reads as a skip, returned by the program itself.
TEST(Outcome, ExitsWithTheSkipStatus) { std::exit(MIRELO_GTEST_SKIP_STATUS); }
