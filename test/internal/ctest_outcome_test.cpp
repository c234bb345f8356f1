// CTest counts each case by how it ended, never by what it printed: a failure
// that quotes a skip line, a child program's or googletest's, is Failed and
// makes ctest exit non-zero, while a googletest skip and the shared main's
// start-up refusal of the device are Skipped, but only for a program on the
// shared main.
//
// The probe's cases are registered in a scratch project through the suite's
// own registration, once as a program on the shared main and, for one
// passing case, once as a program with its own main. CTest runs each
// registration twice: on the emulated device, and with the device declined
// at start-up.
//
// CTest runs this test directly, not through the launcher it checks (see
// mirelo_add_whole_program_test), so a launcher that hid failures would
// still fail it.
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_runner.hpp"
#include "scratch_directory.hpp"

namespace {

using mirelo_test::CommandResult;
using mirelo_test::runCommand;

const char kArchMismatchVariable[] = "MIRELO_EMULATOR_ARCH_MISMATCH";
const std::string kEntryPrefix = "ctest_outcome_probe.Outcome.";
// The probe's passing case registered as a program with its own main.
const std::string kOwnMainEntry = "ctest_outcome_probe_own_main.Outcome.Passes";
// The scratch project's labels for its two registrations.
const std::vector<std::string> kSharedMainEntries = {"-L", "^program$"};
const std::vector<std::string> kOwnMainEntries = {"-L", "^own_main$"};

// The device-decline variable as the test wants it, whatever the run that
// started the test has set.
mirelo_test::EnvironmentChanges withDeviceDeclined(bool declined) {
  return {{kArchMismatchVariable, declined ? std::optional<std::string>("1") : std::nullopt}};
}

/// How CTest counted one entry: "Passed", "Skipped" or "Failed" (a crash,
/// a timeout or a missing program included), and the words it printed.
struct EntryOutcome {
  std::string counted;
  std::string printed;
};

/// One CTest run: ctest's own status and output, and each entry's outcome
/// as its result line shows it, keyed by the entry's name.
struct CTestRun {
  CommandResult ctest;
  std::map<std::string, EntryOutcome> outcomeByEntry;
};

// A result line reads "1/9 Test #1: <entry> ......   Passed    0.02 sec", or
// "***Failed", "***Skipped", "Subprocess aborted***Exception:" in its place.
CTestRun runCTest(const std::string &buildDir, const std::string &outputStem,
                  bool declineDevice, const std::vector<std::string> &selection = {}) {
  std::vector<std::string> args = {CTEST_COMMAND_PATH, "--test-dir", buildDir,
                                   "--output-on-failure", "-j", "4"};
  args.insert(args.end(), selection.begin(), selection.end());
  CTestRun run;
  run.ctest = runCommand(args, withDeviceDeclined(declineDevice), outputStem);
  // CTest prints results on stdout and its own complaints on stderr.
  run.ctest.out += run.ctest.err;
  static const std::regex resultLine(
      R"re(Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?(.*[^ ]) +[0-9.]+ sec)re");
  const std::string &output = run.ctest.out;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), resultLine);
       match != std::sregex_iterator(); ++match) {
    const std::string name = (*match)[1];
    EntryOutcome outcome;
    outcome.printed = (*match)[3];
    if (outcome.printed == "Passed")
      outcome.counted = "Passed";
    else if (outcome.printed == "Skipped")
      outcome.counted = "Skipped";
    else
      outcome.counted = "Failed";
    run.outcomeByEntry[name] = outcome;
  }
  return run;
}

class CTestOutcomeTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    sScratch = new mirelo_test::ScratchDirectory("ctest_outcome");
    const std::string buildDir = sScratch->path("build");
    sConfigure = runCommand({CMAKE_COMMAND_PATH, "-S", OUTCOME_SCRATCH_PROJECT, "-B", buildDir,
                             "-G", CMAKE_GENERATOR_NAME,
                             "-DCMAKE_MAKE_PROGRAM=" CMAKE_MAKE_PROGRAM_PATH,
                             "-DMIRELO_SOURCE_DIR=" MIRELO_SOURCE_DIR,
                             "-DOUTCOME_PROBE=" OUTCOME_PROBE},
                            withDeviceDeclined(false), sScratch->path("configure"));
    if (sConfigure.exitStatus != 0)
      return;
    sOnDevice = runCTest(buildDir, sScratch->path("on_device"), false, kSharedMainEntries);
    sDeviceDeclined = runCTest(buildDir, sScratch->path("declined"), true, kSharedMainEntries);
    sOwnMainOnDevice =
        runCTest(buildDir, sScratch->path("own_main_on_device"), false, kOwnMainEntries);
    sOwnMainDeclined =
        runCTest(buildDir, sScratch->path("own_main_declined"), true, kOwnMainEntries);
  }

  static void TearDownTestSuite() {
    delete sScratch;
    sScratch = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(sConfigure.exitStatus, 0)
        << "configuring the scratch project failed:\n" << sConfigure.out << sConfigure.err;
  }

  static mirelo_test::ScratchDirectory *sScratch;
  static CommandResult sConfigure;
  static CTestRun sOnDevice;
  static CTestRun sDeviceDeclined;
  static CTestRun sOwnMainOnDevice;
  static CTestRun sOwnMainDeclined;
};

mirelo_test::ScratchDirectory *CTestOutcomeTest::sScratch = nullptr;
CommandResult CTestOutcomeTest::sConfigure;
CTestRun CTestOutcomeTest::sOnDevice;
CTestRun CTestOutcomeTest::sDeviceDeclined;
CTestRun CTestOutcomeTest::sOwnMainOnDevice;
CTestRun CTestOutcomeTest::sOwnMainDeclined;

struct OutcomeCase {
  const char *caseName;
  const char *onDevice;       // how CTest counts it on the emulated device
  const char *deviceDeclined; // and when the shared main declines the device
};

// Every case of the probe, each with the outcome it must get.
const OutcomeCase kOutcomeCases[] = {
    {"Passes", "Passed", "Skipped"},
    {"PassesQuotingSkipLines", "Passed", "Skipped"},
    {"Skips", "Skipped", "Skipped"},
    {"FailsQuotingGoogleTestSkipLines", "Failed", "Skipped"},
    {"FailsQuotingStartupSkipLine", "Failed", "Skipped"},
    {"ExitsWithFailureAfterStartupSkipLine", "Failed", "Skipped"},
    {"AbortsAfterStartupSkipLine", "Failed", "Skipped"},
    {"ExitsWithSuccessAfterStartupSkipLine", "Failed", "Skipped"},
    {"ExitsWithTheSkipStatus", "Failed", "Skipped"},
};

// The entry of \p run named \p entry was counted as \p expected.
void expectEntryOutcome(const CTestRun &run, const std::string &entry, const char *expected,
                        const char *circumstance) {
  auto found = run.outcomeByEntry.find(entry);
  const EntryOutcome outcome = found == run.outcomeByEntry.end()
                                   ? EntryOutcome{"(no result line)", "(no result line)"}
                                   : found->second;
  EXPECT_EQ(outcome.counted, expected)
      << "entry " << entry << " " << circumstance << ", printed as \"" << outcome.printed
      << "\"\n--- ctest output:\n"
      << run.ctest.out;
}

// Every case of the probe in \p run got the outcome \p expected names.
void expectEveryOutcome(const CTestRun &run, const char *OutcomeCase::*expected,
                        const char *circumstance) {
  for (const OutcomeCase &c : kOutcomeCases)
    expectEntryOutcome(run, kEntryPrefix + c.caseName, c.*expected, circumstance);
  EXPECT_EQ(run.outcomeByEntry.size(), std::size(kOutcomeCases))
      << "the probe's entries and the table of cases differ " << circumstance << "\n"
      << run.ctest.out;
}

TEST_F(CTestOutcomeTest, EachCaseIsCountedByHowItEnded) {
  expectEveryOutcome(sOnDevice, &OutcomeCase::onDevice, "on the emulated device");
}

TEST_F(CTestOutcomeTest, StartupRefusalOfTheDeviceSkipsEveryCase) {
  expectEveryOutcome(sDeviceDeclined, &OutcomeCase::deviceDeclined,
                     "with the device declined");
}

// The launcher dies of the signal that killed the program, so CTest still
// reports a crash as one rather than as a plain failure.
TEST_F(CTestOutcomeTest, ACrashIsReportedAsACrash) {
  auto found = sOnDevice.outcomeByEntry.find(kEntryPrefix + "AbortsAfterStartupSkipLine");
  ASSERT_TRUE(found != sOnDevice.outcomeByEntry.end())
      << "no result line for the aborting case\n" << sOnDevice.ctest.out;
  EXPECT_EQ(found->second.printed, "Subprocess aborted***Exception:") << sOnDevice.ctest.out;
}

// A failed entry must fail the run; a run of nothing but skips passes.
TEST_F(CTestOutcomeTest, CTestExitsNonZeroExactlyWhenAnEntryFailed) {
  EXPECT_NE(sOnDevice.ctest.exitStatus, 0) << sOnDevice.ctest.out;
  EXPECT_NE(sOnDevice.ctest.exitStatus, -1) << "ctest did not exit normally\n"
                                            << sOnDevice.ctest.out;
  EXPECT_EQ(sDeviceDeclined.ctest.exitStatus, 0) << sDeviceDeclined.ctest.out;
}

// The start-up refusal is a skip only for a program on the shared main: a
// program with its own main that prints it and exits 0 without running its
// case has not run, and is Failed. The same entry passes on the device, so
// it is the refusal that fails it.
TEST_F(CTestOutcomeTest, StartupRefusalFailsAProgramWithItsOwnMain) {
  expectEntryOutcome(sOwnMainOnDevice, kOwnMainEntry, "Passed", "on the emulated device");
  EXPECT_EQ(sOwnMainOnDevice.ctest.exitStatus, 0) << sOwnMainOnDevice.ctest.out;
  EXPECT_EQ(sOwnMainOnDevice.outcomeByEntry.size(), 1u) << sOwnMainOnDevice.ctest.out;
  expectEntryOutcome(sOwnMainDeclined, kOwnMainEntry, "Failed", "with the device declined");
  EXPECT_NE(sOwnMainDeclined.ctest.exitStatus, 0) << sOwnMainDeclined.ctest.out;
}

} // namespace

// The suite's own program entries on a declined device, run by CTest from a
// copy of the build's test lists (CTest writes its logs beside the lists it
// reads, and the run that started this test owns the build's): each entry
// of a program on the shared main is Skipped, and the program with its own
// main, test-device-init, skips or passes. None fails, so the registered
// command of every program knows the start-up refusal for a skip.
TEST(SuiteOnDeclinedDevice, EveryProgramEntrySkipsOrPasses) {
  namespace fs = std::filesystem;
  mirelo_test::ScratchDirectory scratch("suite_declined");
  ASSERT_FALSE(scratch.path().empty());
  const fs::path buildDir = MIRELO_BINARY_DIR;
  std::error_code error;
  size_t copied = 0;
  for (auto it = fs::recursive_directory_iterator(buildDir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() != "CTestTestfile.cmake")
      continue;
    const fs::path copy = fs::path(scratch.path()) / fs::relative(it->path(), buildDir);
    fs::create_directories(copy.parent_path());
    fs::copy_file(it->path(), copy);
    ++copied;
  }
  ASSERT_FALSE(error) << "cannot list " << buildDir << ": " << error.message();
  ASSERT_GT(copied, 0u) << "no CTestTestfile.cmake under " << buildDir;

  const CTestRun run =
      runCTest(scratch.path(), scratch.path("declined"), true, {"-L", "^program$"});
  ASSERT_FALSE(run.outcomeByEntry.empty()) << run.ctest.out;
  const std::string ownMainProgram = "test-device-init.";
  size_t skipped = 0;
  for (const auto &[entry, outcome] : run.outcomeByEntry) {
    const bool hasOwnMain = entry.rfind(ownMainProgram, 0) == 0;
    if (hasOwnMain)
      EXPECT_NE(outcome.counted, "Failed") << "entry " << entry << ", printed as \""
                                           << outcome.printed << "\"";
    else
      EXPECT_EQ(outcome.counted, "Skipped") << "entry " << entry << ", printed as \""
                                            << outcome.printed << "\"";
    skipped += outcome.counted == "Skipped";
  }
  EXPECT_EQ(run.ctest.exitStatus, 0) << "ctest with the device declined, " << skipped << " of "
                                     << run.outcomeByEntry.size() << " entries skipped\n"
                                     << run.ctest.out;
}
