// test-device-init starts itself again through the shell, with every device
// hidden, to run one test in a process that sees no device. These tests run
// a copy of the program from a directory whose path holds a blank and a
// single quote, which the shell would misread unless the path is quoted
// and its quote escaped, and under googletest's sharding variables, which
// would leave the child with no test to run if it inherited them. Either
// fault lets the child's test never run; the output shows whether it did.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kChildPassed = "[       OK ] DeviceInitTest.CreateWithoutDeviceReturnsError";
const std::string kParentPassed = "[       OK ] DeviceInitTest.LoadWithoutDeviceDoesNotTerminate";

// Variables that would change what the program runs: the runner's own
// sharding and report settings (CTest may run this test sharded) and the
// device visibility.
const char* const kScrubbedVariables[] = {"GTEST_TOTAL_SHARDS",   "GTEST_SHARD_INDEX",
                                          "GTEST_OUTPUT",         "GTEST_FILTER",
                                          "NUV_VISIBLE_DEVICES",  "KOLT_VISIBLE_DEVICES",
                                          "MIRELO_EMULATOR_ARCH_MISMATCH"};

bool isScrubbed(const char* entry) {
  for (const char* name : kScrubbedVariables) {
    const size_t length = std::strlen(name);
    if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
      return true;
  }
  return false;
}

struct ChildRun {
  int exitStatus = -1;
  std::string output;
};

// A copy of the program in a directory of its own whose name holds a blank
// and a single quote; removed again with everything in it.
class ProgramCopy {
public:
  ProgramCopy() {
    mDirectory = fs::path(testing::TempDir()) /
                 ("device init 'child' " + std::to_string(getpid()));
    fs::create_directories(mDirectory);
    mProgram = mDirectory / "test-device-init";
    fs::copy_file(DEVICE_INIT_PROGRAM, mProgram, fs::copy_options::overwrite_existing);
  }
  ~ProgramCopy() {
    std::error_code ignored;
    fs::remove_all(mDirectory, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // Runs the copy with `args` and the scrubbed environment plus
  // `environment`, without a shell, and collects its standard output and
  // error.
  ChildRun run(const std::vector<std::string>& args,
          const std::map<std::string, std::string>& environment = {}) const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
      if (!isScrubbed(*entry))
        entries.emplace_back(*entry);
    for (const auto& [name, value] : environment)
      entries.push_back(name + "=" + value);
    std::vector<std::string> argStrings = {mProgram.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& arg : argStrings)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : entries)
      envp.push_back(entry.data());
    envp.push_back(nullptr);

    const fs::path outputPath = mDirectory / "output.txt";
    const int outputFd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(outputFd, 0) << std::strerror(errno);
    ChildRun result;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(outputFd, STDOUT_FILENO);
      dup2(outputFd, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(outputFd);
    EXPECT_GT(pid, 0) << std::strerror(errno);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      result.exitStatus = WEXITSTATUS(status);
    std::ifstream stream(outputPath, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return result;
  }

  const fs::path& program() const { return mProgram; }

private:
  fs::path mDirectory;
  fs::path mProgram;
};

TEST(DeviceInitChildTest, ChildRunsFromAPathWithABlankAndAQuote) {
  const ProgramCopy copy;
  ASSERT_NE(copy.program().string().find(' '), std::string::npos);
  ASSERT_NE(copy.program().string().find('\''), std::string::npos);
  const ChildRun run = copy.run({"--gtest_filter=DeviceInitTest.LoadWithoutDeviceDoesNotTerminate"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find(kParentPassed), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kChildPassed), std::string::npos) << run.output;
}

// Shard 1 of 2 holds the parent test (sixth of six); the child's only test
// would be the first of its list and so fall to shard 0.
TEST(DeviceInitChildTest, ChildRunsItsTestWhenTheParentIsSharded) {
  const ProgramCopy copy;
  const ChildRun run = copy.run({}, {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "1"}});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find(kParentPassed), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kChildPassed), std::string::npos) << run.output;
}

} // namespace
