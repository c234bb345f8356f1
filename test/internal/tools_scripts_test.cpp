// The command lines of tools/check and tools/fuzz: where -j and help may
// stand, and which build tree each script uses. The scripts run for real
// against stand-ins for cmake, ctest, nproc and dpkg-query placed first on
// PATH, which only write down how they were called; nothing is installed,
// configured or built.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_runner.hpp"
#include "scratch_directory.hpp"

namespace {

using mirelo_test::CommandResult;
using mirelo_test::describe;
using mirelo_test::EnvironmentChanges;

// cmake and ctest append "<name> <arguments>" to $STAND_IN_LOG; dpkg-query
// reports each package installed, and nproc 7 cores.
const char *const kStandIns[][2] = {
    {"cmake", "echo \"cmake $*\" >> \"$STAND_IN_LOG\"\n"},
    {"ctest", "echo \"ctest $*\" >> \"$STAND_IN_LOG\"\n"},
    {"nproc", "echo 7\n"},
    {"dpkg-query", "printf 'install ok installed'\n"},
};

// Fixture that runs the scripts under tools/ with a private bin directory, holding the shell
// scripts listed in kStandIns, put ahead of the real PATH. The cmake and ctest scripts append each
// call to calls.log in the scratch directory, and calls() reads those calls back in order.
class ToolsScriptTest : public testing::Test {
protected:
  // Writes each entry of kStandIns as a "#!/bin/sh" script named after its tool. mkdir must return
  // 0, so bin must not exist yet. chmod 0700 is what lets the shell find and run each file as a
  // command.
  void SetUp() override {
    // Stops the test before anything is written when the scratch directory has no path.
    ASSERT_FALSE(mScratch.path().empty());
    const std::string bin = mScratch.path("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    for (const auto &standIn : kStandIns) {
      const std::string path = bin + "/" + standIn[0];
      std::ofstream script(path);
      script << "#!/bin/sh\n" << standIn[1];
      // Closing before chmod makes sure the whole script body is written out before any test can
      // run it.
      script.close();
      ASSERT_EQ(::chmod(path.c_str(), 0700), 0) << path;
    }
  }

  /// Runs tools/<script> with \p args; \p changes adds to the environment
  /// the stand-ins need.
  CommandResult run(const std::string &script, const std::vector<std::string> &args,
                    EnvironmentChanges changes = {}) {
    // The bin directory goes first, so cmake, ctest, nproc and dpkg-query resolve to the logging
    // scripts. When the test process has no PATH, "/usr/bin:/bin" still reaches sh and the common
    // utilities. Both entries are set through operator[], so they replace anything the caller
    // passed under the same names.
    const char *path = std::getenv("PATH");
    changes["PATH"] = mScratch.path("bin") + ":" + (path ? path : "/usr/bin:/bin");
    changes["STAND_IN_LOG"] = mScratch.path("calls.log");
    // The script is named by its absolute path under MIRELO_SOURCE_DIR, and the arguments follow
    // unchanged and in order.
    std::vector<std::string> command = {std::string(MIRELO_SOURCE_DIR) + "/tools/" + script};
    command.insert(command.end(), args.begin(), args.end());
    return mirelo_test::runCommand(command, changes, mScratch.path("run"));
  }

  /// The calls of cmake and ctest, one line each, in order.
  std::vector<std::string> calls() const {
    // When no tool was called the log file was never created, so the stream fails at once and the
    // result is empty. That empty result is what ScriptUsageTest expects.
    std::vector<std::string> lines;
    std::ifstream log(mScratch.path("calls.log"));
    for (std::string line; std::getline(log, line);)
      lines.push_back(line);
    return lines;
  }

  mirelo_test::ScratchDirectory mScratch{"tools_script"};
};

// Space-separated arguments for failure messages: {"-j", "4"} gives "-j 4", and no arguments give
// "".
std::string joined(const std::vector<std::string> &args) {
  std::string text;
  for (const std::string &arg : args)
    text += (text.empty() ? "" : " ") + arg;
  return text;
}

// What tools/check hands to cmake and ctest, for a build tree and job count.
std::vector<std::string> checkCalls(const std::string &buildDir, const std::string &jobs,
                                    const std::string &configureExtras = "") {
  // The configure, build and test calls tools/check must make, in that order. For example,
  // checkCalls("build/release", "4", "-DX=1") yields "cmake -S . -B build/release -G Ninja -DX=1",
  // then "cmake --build build/release -j 4", then the ctest line ending in "-j 4". Extra options
  // reach only the configure call.
  return {"cmake -S . -B " + buildDir + " -G Ninja" +
              (configureExtras.empty() ? "" : " " + configureExtras),
          "cmake --build " + buildDir + " -j " + jobs,
          "ctest --test-dir " + buildDir + " --output-on-failure --no-tests=error -j " + jobs};
}

// One command line for tools/check and the exact calls it must produce. The name serves both as
// the test name suffix and as the printed parameter.
struct CheckJobsCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> expectedCalls;
};

// Prints only the name, so a failing case is reported by name rather than as raw bytes.
void PrintTo(const CheckJobsCase &c, std::ostream *os) { *os << c.name; }

class CheckJobsTest : public ToolsScriptTest,
                      public testing::WithParamInterface<CheckJobsCase> {};

// BUILD_DIR is given no value, so the environment of the test run cannot change which tree the
// calls use. The expected calls all name build/release.
TEST_P(CheckJobsTest, HandsJobsAndOptionsOn) {
  const CheckJobsCase &c = GetParam();
  const CommandResult result = run("check", c.args, {{"BUILD_DIR", std::nullopt}});
  EXPECT_EQ(result.exitStatus, 0) << "tools/check " << joined(c.args) << "\n"
                                  << describe(result);
  EXPECT_EQ(calls(), c.expectedCalls) << "tools/check " << joined(c.args);
}

// With no -j the count is 7, the number the nproc script prints. "-j4" and "-j 4" are equivalent.
// -j may come before, after or between other options, and those options still reach cmake in their
// order. When -j appears twice, the last count wins.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CheckJobsTest,
    testing::Values(
        CheckJobsCase{"NoJobsMeansEveryCore", {}, checkCalls("build/release", "7")},
        CheckJobsCase{"SeparateJobs", {"-j", "4"}, checkCalls("build/release", "4")},
        CheckJobsCase{"AttachedJobs", {"-j4"}, checkCalls("build/release", "4")},
        CheckJobsCase{"JobsAfterAnOption",
                      {"-DX=1", "-j", "4"},
                      checkCalls("build/release", "4", "-DX=1")},
        CheckJobsCase{"AttachedJobsBetweenOptions",
                      {"-DX=1", "-j12", "-DY=2"},
                      checkCalls("build/release", "12", "-DX=1 -DY=2")},
        CheckJobsCase{"LastJobsWins", {"-j2", "-j", "3"}, checkCalls("build/release", "3")}),
    [](const testing::TestParamInfo<CheckJobsCase> &info) { return info.param.name; });

// With BUILD_DIR set, every call names that tree instead of build/release.
TEST_F(ToolsScriptTest, CheckBuildsInBuildDir) {
  const CommandResult result = run("check", {"-j1"}, {{"BUILD_DIR", "build/elsewhere"}});
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(calls(), checkCalls("build/elsewhere", "1"));
}

// One command line that must be answered without building anything: its expected exit status, the
// stream the answer goes to, and a substring that must appear on that stream.
struct RefusalCase {
  const char *name;
  const char *script;
  std::vector<std::string> args;
  int exitStatus;
  bool onStdout;    // help answers on stdout, a refusal on stderr
  const char *says; // what it prints there
};

// A line of each script's usage.
const char kCheckUsage[] = "tools/check [-j N | -jN] [extra CMake options...]";
// The line of the fuzz usage text the cases look for. RunUnknownTarget looks for its own message
// instead.
const char kFuzzUsage[] = "tools/fuzz smoke [seconds]";

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class ScriptUsageTest : public ToolsScriptTest,
                        public testing::WithParamInterface<RefusalCase> {};

// Help and unreadable command lines are answered without calling anything.
TEST_P(ScriptUsageTest, AnswersAndBuildsNothing) {
  // Help exits 0 and answers on stdout. Every refusal exits 2 and answers on stderr.
  const RefusalCase &c = GetParam();
  const CommandResult result = run(c.script, c.args);
  EXPECT_EQ(result.exitStatus, c.exitStatus) << "tools/" << c.script << " " << joined(c.args)
                                             << "\n" << describe(result);
  const std::string &stream = c.onStdout ? result.out : result.err;
  // A substring search, so the expected text may be surrounded by other output.
  EXPECT_NE(stream.find(c.says), std::string::npos)
      << "\"" << c.says << "\" on " << (c.onStdout ? "stdout" : "stderr") << " of tools/"
      << c.script << " " << joined(c.args) << "\n" << describe(result);
  // An empty log shows that neither cmake nor ctest ran. nproc and dpkg-query write no log, so a
  // call to them would go unseen here.
  EXPECT_EQ(calls(), std::vector<std::string>{})
      << "tools/" << c.script << " " << joined(c.args) << " called a build tool";
}

// Help wins wherever it stands, even after a -j whose count cannot be read. A -j with no count, a
// zero count or a word as the count is refused.
INSTANTIATE_TEST_SUITE_P(
    Check, ScriptUsageTest,
    testing::Values(
        RefusalCase{"ShortHelpFirst", "check", {"-h"}, 0, true, kCheckUsage},
        RefusalCase{"LongHelpAfterOptions", "check", {"-DX=1", "--help"}, 0, true, kCheckUsage},
        RefusalCase{"HelpAfterJobs", "check", {"-j", "4", "-h"}, 0, true, kCheckUsage},
        RefusalCase{"HelpAfterBadJobs", "check", {"-j", "x", "-h"}, 0, true, kCheckUsage},
        RefusalCase{"JobsWithoutCount", "check", {"-j"}, 2, false, kCheckUsage},
        RefusalCase{"ZeroJobs", "check", {"-j", "0"}, 2, false, kCheckUsage},
        RefusalCase{"AttachedZeroJobs", "check", {"-j0"}, 2, false, kCheckUsage},
        RefusalCase{"AttachedWordJobs", "check", {"-DX=1", "-jx"}, 2, false, kCheckUsage},
        RefusalCase{"SeparateWordJobs", "check", {"-j", "all"}, 2, false, kCheckUsage}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// tools/fuzz needs a command. "fuzz" is not a command, and "run" needs the name of a target that
// exists.
INSTANTIATE_TEST_SUITE_P(
    Fuzz, ScriptUsageTest,
    testing::Values(RefusalCase{"ShortHelp", "fuzz", {"-h"}, 0, true, kFuzzUsage},
                    RefusalCase{"LongHelp", "fuzz", {"--help"}, 0, true, kFuzzUsage},
                    RefusalCase{"NoCommand", "fuzz", {}, 2, false, kFuzzUsage},
                    RefusalCase{"UnknownCommand", "fuzz", {"fuzz"}, 2, false, kFuzzUsage},
                    RefusalCase{"RunWithoutTarget", "fuzz", {"run"}, 2, false, kFuzzUsage},
                    RefusalCase{"RunUnknownTarget", "fuzz", {"run", "no_such_target"}, 2, false,
                                "no fuzz target 'no_such_target'"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// The fuzz targets are a project of their own: the tree tools/check builds
// in must not be reused for them.
TEST_F(ToolsScriptTest, FuzzBuildsInItsOwnTree) {
  // Each case gives an environment and the tree tools/fuzz must build in. BUILD_DIR never moves
  // that tree; FUZZ_BUILD_DIR does.
  struct {
    const char *name;
    EnvironmentChanges environment;
    std::string buildDir;
  } cases[] = {
      {"default", {{"FUZZ_BUILD_DIR", std::nullopt}, {"BUILD_DIR", std::nullopt}}, "build/fuzz"},
      {"BUILD_DIR of tools/check set",
       {{"FUZZ_BUILD_DIR", std::nullopt}, {"BUILD_DIR", "build/release"}},
       "build/fuzz"},
      {"FUZZ_BUILD_DIR set",
       {{"FUZZ_BUILD_DIR", "build/fuzz-other"}, {"BUILD_DIR", "build/release"}},
       "build/fuzz-other"},
  };
  for (auto &c : cases) {
    // All cases in the loop share one log. Removing it first means calls() sees only the current
    // case. On the first pass there is no file yet, and the failed remove is ignored.
    std::remove(mScratch.path("calls.log").c_str());
    // CXX is given no value, so the compiler on the configure line is the one the script picks
    // itself. The expected call below names clang++-14.
    c.environment["CXX"] = std::nullopt;
    const CommandResult result = run("fuzz", {"build"}, c.environment);
    EXPECT_EQ(result.exitStatus, 0) << c.name << "\n" << describe(result);
    // Fuzz configures from the fuzz source directory, and unlike tools/check it builds without -j.
    const std::vector<std::string> expected = {
        "cmake -S fuzz -B " + c.buildDir + " -G Ninja -DCMAKE_CXX_COMPILER=clang++-14",
        "cmake --build " + c.buildDir};
    EXPECT_EQ(calls(), expected) << c.name;
  }
}

} // namespace
