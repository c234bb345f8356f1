// Runs a small program built on the shared main as a child process and
// checks each of the main's paths by exit status and output.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_runner.hpp"
#include "mirelo.h"
#include "nuv_runtime.h"
#include "scratch_directory.hpp"

namespace {

using mirelo_test::CommandResult;
using mirelo_test::describe;

// The variables the main's paths depend on; every child starts without
// them unless a case sets one.
const char *const kControlledVariables[] = {"NUV_VISIBLE_DEVICES", "KOLT_VISIBLE_DEVICES",
                                            "MIRELO_EMULATOR_ARCH_MISMATCH"};

// Starts the probe program with `args` and the controlled variables of
// `environment` and waits for it; `programName` is the child's argv[0] when
// given.
CommandResult runProbe(const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &environment = {},
                       const std::optional<std::string> &programName = std::nullopt) {
  // Every controlled variable is entered first and the case's own environment second, so a
  // variable a case sets overwrites the entry that would otherwise leave it out of the child.
  mirelo_test::EnvironmentChanges changes;
  for (const char *name : kControlledVariables)
    changes[name] = std::nullopt;
  for (const auto &[name, value] : environment)
    changes[name] = value;

  const std::string executable = DRIVER_PROBE_PROGRAM;
  // When programName is given, only argv[0] changes: the real executable is still passed
  // separately to runCommand as the file to start, so a name such as "--help" need not exist on
  // disk.
  std::vector<std::string> command = {programName.value_or(executable)};
  command.insert(command.end(), args.begin(), args.end());
  const mirelo_test::ScratchDirectory scratch("driver_probe");
  return mirelo_test::runCommand(command, changes, scratch.path("probe"), executable);
}

// Separator used between the parts of the no-device message, which the cases match byte for byte.
const std::string kEmDash = "\xE2\x80\x94";
const std::string kGoogleTestHelp = "This program contains tests written using Google Test";
// Banner googletest prints when it runs tests; cases list it in outLacks to show that a path
// stopped before any test ran.
const std::string kTestsRan = "[==========]";
// Summary googletest prints when the probe's single test has run and passed.
const std::string kProbeTestPassed = "[  PASSED  ] 1 test.";

// outContains and errContains are substrings that must appear in standard output and standard
// error respectively; outLacks is checked against standard output only, so text on standard error
// never makes a case fail.
struct MainPathCase {
  const char *name;
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;
  int exitStatus;
  std::vector<std::string> outContains;
  std::vector<std::string> errContains;
  std::vector<std::string> outLacks;
};

// Lets googletest print a case by its name alone when it reports a failing parameter.
void PrintTo(const MainPathCase &c, std::ostream *os) { *os << c.name; }

class SharedMainPath : public testing::TestWithParam<MainPathCase> {};

// Each expected substring is checked separately, so one failing run reports every missing or
// unwanted piece, each with the text and the full command result.
TEST_P(SharedMainPath, ExitsWithDocumentedStatusAndOutput) {
  const MainPathCase &c = GetParam();
  CommandResult result = runProbe(c.args, c.environment);
  EXPECT_EQ(result.exitStatus, c.exitStatus) << describe(result);
  for (const std::string &text : c.outContains)
    EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << describe(result);
  for (const std::string &text : c.errContains)
    EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << describe(result);
  for (const std::string &text : c.outLacks)
    EXPECT_EQ(result.out.find(text), std::string::npos) << text << "\n" << describe(result);
}

// Heading and description of the option category, checked as one string so that both must appear
// adjacent.
const std::string kHelpCategory = "Mirelo Options:\nOptions for Mirelo testing framework";

// The last argument names each instantiation after its case, so every name must be unique and made
// only of letters, digits and underscores, as googletest requires of test names.
INSTANTIATE_TEST_SUITE_P(
    Paths, SharedMainPath,
    testing::Values(
        MainPathCase{"DoubleDashHelp",
                     {"--help"},
                     {},
                     0,
                     {kHelpCategory, "-hot_runs=<integer number>", "--help-list",
                      kGoogleTestHelp},
                     {},
                     {kTestsRan}},
        MainPathCase{"SingleDashHelp", {"-help"}, {}, 0, {kHelpCategory, kGoogleTestHelp}, {}, {kTestsRan}},
        // The help wins over flags and options that the parser would reject,
        // and over a missing device.
        MainPathCase{"HelpAfterRejectedOption",
                     {"--gtest_filter=*", "-no_such_option", "--help"},
                     {{"NUV_VISIBLE_DEVICES", "-1"}},
                     0,
                     {kHelpCategory, kGoogleTestHelp},
                     {},
                     {kTestsRan}},
        // Hidden options and LLVM Support's other categories stay out of the
        // help.
        MainPathCase{"HelpListsOnlyGenericAndMireloOptions",
                     {"--help"},
                     {},
                     0,
                     {"Generic Options:"},
                     {},
                     {"--print-all-options", "General options", "Color Options"}},
        MainPathCase{"HelpInOtherCaseIsAnOption", {"--Help"}, {}, 1, {}, {"Unknown command line argument '--Help'"}, {kTestsRan}},
        MainPathCase{"HelpWithValueIsAnOption", {"--help=1"}, {}, 1, {}, {}, {kTestsRan}},
        MainPathCase{"UnknownOption", {"-no_such_option"}, {}, 1, {}, {"Unknown command line argument '-no_such_option'"}, {kTestsRan}},
        MainPathCase{"NonIntegerHotRuns", {"-hot_runs=abc"}, {}, 1, {}, {"'abc' value invalid for integer argument"}, {kTestsRan}},
        MainPathCase{"OptionWithoutValue", {"-hot_runs"}, {}, 1, {}, {"requires a value"}, {kTestsRan}},
        MainPathCase{"BareArgument", {"stray"}, {}, 1, {}, {"'stray'"}, {kTestsRan}},
        // "--gtest" without the underscore is no googletest flag.
        MainPathCase{"GtestWithoutUnderscore", {"--gtest"}, {}, 1, {}, {"Unknown command line argument '--gtest'"}, {kTestsRan}},
        MainPathCase{"NoDevice",
                     {},
                     {{"NUV_VISIBLE_DEVICES", "-1"}},
                     1,
                     {},
                     {"nuvGetDeviceCount failed (", " " + kEmDash + " Device count: 0 " + kEmDash +
                                                        " aborting before tests run.\n"},
                     {kTestsRan}},
        MainPathCase{"ArchitectureMismatchSkips",
                     {},
                     {{"MIRELO_EMULATOR_ARCH_MISMATCH", "1"}},
                     0,
                     {},
                     {"Cannot proceed: unsupported host device detected: device 0, ",
                      "Skipping tests.\n"},
                     {kTestsRan}},
        MainPathCase{"NoArguments", {}, {}, 0, {kProbeTestPassed}, {}, {}},
        // Every option may be given again, in either value syntax; the last
        // value counts.
        MainPathCase{"RepeatedInputFile", {"-y", "a.yaml", "-y=b.yaml"}, {}, 0,
                     {" y=[b.yaml] ", " default_params=0 ", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedOutputFile", {"-o=a.csv", "-o", "b.csv"}, {}, 0,
                     {" o=[b.csv] ", " ostream=[b.csv] ", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedLogFile", {"-l", "a.log", "--l", "b.log"}, {}, 0,
                     {" l=[b.log] ", " log_ostream=[b.log]\n", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedValidation", {"-v", "ON", "-v", "OFF"}, {}, 0,
                     {" v=[OFF] ", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedHotRuns", {"-hot_runs=3", "-hot_runs", "7"}, {}, 0,
                     {" hot_runs=7 ", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedColdRuns", {"-cold_runs", "4", "-cold_runs=2"}, {}, 0,
                     {" cold_runs=2 ", kProbeTestPassed}, {}, {}},
        MainPathCase{"RepeatedOmit", {"-omit=8", "-omit", "3"}, {}, 0,
                     {" omit=3 ", kProbeTestPassed}, {}, {}},
        // A later empty file name takes back an earlier one.
        MainPathCase{"RepeatedInputFileEndingEmpty", {"-y=a.yaml", "-y="}, {}, 0,
                     {" y=[] ", " default_params=1 ", kProbeTestPassed}, {}, {}},
        // googletest flags pass the parser untouched and reach googletest.
        MainPathCase{"GoogleTestFlagReachesGoogleTest",
                     {"--gtest_list_tests"},
                     {},
                     0,
                     {"DriverProbe.\n  ReportsHandedOverOptions"},
                     {},
                     {kTestsRan}},
        // A listing runs no test and so needs no device, supported or not;
        // the options are still checked first.
        MainPathCase{"ListingWithoutDevice",
                     {"--gtest_list_tests"},
                     {{"NUV_VISIBLE_DEVICES", "-1"}},
                     0,
                     {"DriverProbe.\n  ReportsHandedOverOptions"},
                     {},
                     {kTestsRan}},
        MainPathCase{"ListingDespiteArchitectureMismatch",
                     {"--gtest_list_tests=1"},
                     {{"MIRELO_EMULATOR_ARCH_MISMATCH", "1"}},
                     0,
                     {"DriverProbe.\n  ReportsHandedOverOptions"},
                     {},
                     {kTestsRan}},
        MainPathCase{"ListingOffStillProbes",
                     {"--gtest_list_tests=0"},
                     {{"NUV_VISIBLE_DEVICES", "-1"}},
                     1,
                     {},
                     {"aborting before tests run."},
                     {"DriverProbe.\n"}},
        MainPathCase{"ListingAfterRejectedOption",
                     {"--gtest_list_tests", "-no_such_option"},
                     {},
                     1,
                     {},
                     {"Unknown command line argument '-no_such_option'"},
                     {"DriverProbe.\n"}},
        // googletest 1.12.1 takes no single-dash flags: this one is held
        // back from the parser, and googletest answers it with its help and
        // runs nothing.
        MainPathCase{"SingleDashGoogleTestFlagGetsGoogleTestHelp",
                     {"-gtest_list_tests"},
                     {},
                     0,
                     {kGoogleTestHelp},
                     {},
                     {kTestsRan, "Mirelo Options"}}),
    [](const testing::TestParamInfo<MainPathCase> &info) { return info.param.name; });

// Returns the text from "options: " up to, but not including, the next newline; with no newline,
// find gives npos and substr stops at the end of the output, and with no such line at all the
// empty result never equals an expected line.
std::string optionsLine(const CommandResult &result) {
  size_t begin = result.out.find("options: ");
  if (begin == std::string::npos)
    return "";
  return result.out.substr(begin, result.out.find('\n', begin) - begin);
}

// The whole line, with the runtime's own status and text for "no device".
TEST(SharedMain, NoDeviceMessageNamesStatusTextAndCount) {
  // The expected text is built from the runtime's own status number and error string for
  // nuvErrorNoDevice, so the check holds whatever values the runtime assigns them.
  CommandResult result = runProbe({}, {{"NUV_VISIBLE_DEVICES", "-1"}});
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_EQ(result.err, "nuvGetDeviceCount failed (" +
                            std::to_string(static_cast<int>(nuvErrorNoDevice)) + ": " +
                            nuvGetErrorString(nuvErrorNoDevice) + ") " + kEmDash +
                            " Device count: 0 " + kEmDash + " aborting before tests run.\n");
  // An empty standard output shows that the main stopped before googletest printed anything.
  EXPECT_EQ(result.out, "");
}

TEST(SharedMain, ArchitectureMismatchMessageNamesTheDevice) {
  // The properties of device 0 are read in this process to build the name and warp size the child
  // must print; zeroing first leaves the struct defined, and a failed query stops the test, since
  // the expected text would be meaningless.
  nuvDeviceProp_tR0600 props;
  std::memset(&props, 0, sizeof(props));
  ASSERT_EQ(nuvGetDevicePropertiesR0600(&props, 0), nuvSuccess);
  // The mismatch variable is set only for the child; an exit status of 0 shows that skipping
  // counts as success rather than failure.
  CommandResult result = runProbe({}, {{"MIRELO_EMULATOR_ARCH_MISMATCH", "1"}});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(result.err, std::string("Cannot proceed: unsupported host device detected: device 0, ") +
                            props.archName + ", warp size " + std::to_string(props.warpSize) +
                            " (" + mireloGetErrorString(MIRELO_STATUS_ARCH_MISMATCH) +
                            "). Skipping tests.\n");
  EXPECT_EQ(result.out, "");
}

// argv[0] always reaches the parser as the program name: it is neither
// taken for a help request nor held back as a googletest flag, and the
// arguments after it keep their meaning.
TEST(SharedMain, ProgramNameIsNeitherHelpNorFiltered) {
  // Program names that would match the help check or the googletest-flag filter if argv[0] were
  // scanned like the other arguments.
  const std::string names[] = {"--help", "-help", "--gtest_probe", "-gtest_probe"};
  for (const std::string &name : names) {
    CommandResult result = runProbe({"-y=in.yaml", "-o", "out.csv"}, {}, name);
    ASSERT_EQ(result.exitStatus, 0) << name << "\n" << describe(result);
    // Besides the given values, the expected line holds the defaults of every option left unset;
    // default_params is 0 because an input file was given, and ostream follows the -o value.
    EXPECT_EQ(optionsLine(result),
              "options: y=[in.yaml] o=[out.csv] l=[] omit=0 v=[] hot_runs=1 cold_runs=0 "
              "default_params=0 ostream=[out.csv] log_ostream=[]")
        << name;
    EXPECT_NE(result.out.find(kProbeTestPassed), std::string::npos) << name << "\n"
                                                                    << describe(result);
    // No help text appears, so a help-like argv[0] triggered nothing.
    EXPECT_EQ(result.out.find("Mirelo Options"), std::string::npos) << name;
  }
}

TEST(SharedMain, VersionOptionPrintsLibraryVersion) {
  // Both the single-dash and double-dash spellings must print the version.
  for (const char *flag : {"-version", "--version"}) {
    CommandResult result = runProbe({flag});
    EXPECT_EQ(result.exitStatus, 0) << describe(result);
    // Standard output must be exactly this one line, the number from mireloGetVersion in decimal.
    EXPECT_EQ(result.out, "Mirelo version: " + std::to_string(mireloGetVersion()) + "\n")
        << describe(result);
  }
}

// With no input file, default_params is 1, and hot_runs=1 and cold_runs=0 are the parser's own
// defaults.
TEST(SharedMain, DefaultsReachOptionsWhenNoOptionIsGiven) {
  CommandResult result = runProbe({});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(optionsLine(result),
            "options: y=[] o=[] l=[] omit=0 v=[] hot_runs=1 cold_runs=0 default_params=1 "
            "ostream=[] log_ostream=[]");
}

TEST(SharedMain, GivenValuesReachOptions) {
  // Both value syntaxes, automatic radix, and the last of repeated values;
  // googletest's flags in between are held back from the parser.
  CommandResult result =
      runProbe({"-y", "in.yaml", "--o=out.csv", "--gtest_color=no", "-l=run.log", "-v", "OFF",
                "-hot_runs=3", "-hot_runs=0x10", "-cold_runs", "010", "-omit=0b101"});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(optionsLine(result),
            "options: y=[in.yaml] o=[out.csv] l=[run.log] omit=5 v=[OFF] hot_runs=16 "
            "cold_runs=8 default_params=0 ostream=[out.csv] log_ostream=[run.log]");
  EXPECT_NE(result.out.find(kProbeTestPassed), std::string::npos) << describe(result);
}

// Empty values give the same line as no options at all, including default_params=1, so an empty -y
// counts as no input file.
TEST(SharedMain, EmptyFileNamesAreHandedOverButOpenNothing) {
  CommandResult result = runProbe({"-y=", "-o=", "-l="});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(optionsLine(result),
            "options: y=[] o=[] l=[] omit=0 v=[] hot_runs=1 cold_runs=0 default_params=1 "
            "ostream=[] log_ostream=[]");
}

TEST(SharedMain, GoogleTestReceivesTheFullArgumentList) {
  // The parser consumes -hot_runs while the filter still reaches googletest; a filter that matches
  // nothing runs zero tests, and googletest exits with 0.
  CommandResult result = runProbe({"-hot_runs=2", "--gtest_filter=NoSuchTest*"});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.out.find("[==========] 0 tests"), std::string::npos) << describe(result);
}

} // namespace
