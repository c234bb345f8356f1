// Runs another program to completion, with an environment of the test's
// choosing, and hands back its exit status and what it printed.
#ifndef MIRELO_TEST_COMMAND_RUNNER_HPP
#define MIRELO_TEST_COMMAND_RUNNER_HPP

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace mirelo_test {

struct CommandResult {
  /// The exit status, or -1 when the program did not exit normally (killed
  /// by a signal, or never started).
  int exitStatus = -1;
  std::string out;
  std::string err;
};

/// The result as a failure message shows it: the exit status, then both
/// outputs, each under a heading.
inline std::string describe(const CommandResult &result) {
  return "exit status " + std::to_string(result.exitStatus) + "\n--- stdout:\n" + result.out +
         "\n--- stderr:\n" + result.err;
}

/// Variables to set (a value) or remove (no value) for the child; the rest
/// of the test process's environment is inherited.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

namespace detail {

inline std::string readWholeFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline bool isChanged(const char *entry, const EnvironmentChanges &changes) {
  const char *equals = std::strchr(entry, '=');
  const std::string name = equals ? std::string(entry, equals) : std::string(entry);
  return changes.count(name) != 0;
}

} // namespace detail

/// Runs \p args and waits for it. args[0] is the name the program sees and,
/// unless \p programPath gives another, the path it is started from (PATH is
/// not searched). Its stdout and stderr go to two files named after
/// \p outputStem, which are read back and left for the caller's scratch
/// directory to remove.
inline CommandResult runCommand(const std::vector<std::string> &args,
                                const EnvironmentChanges &changes,
                                const std::string &outputStem,
                                const std::optional<std::string> &programPath = std::nullopt) {
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    if (!detail::isChanged(*entry, changes))
      environment.emplace_back(*entry);
  }
  for (const auto &[name, value] : changes) {
    if (value)
      environment.push_back(name + "=" + *value);
  }

  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (std::string &entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string outPath = outputStem + ".out";
  const std::string errPath = outputStem + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string program =
      programPath ? *programPath : (args.empty() ? std::string() : args[0]);
  pid_t pid = -1;
  const int spawnError =
      args.empty() ? EINVAL
                   : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                 envp.data());
  posix_spawn_file_actions_destroy(&actions);

  CommandResult result;
  if (spawnError != 0) {
    result.err = "cannot start " + (args.empty() ? std::string("(nothing)") : program) + ": " +
                 std::strerror(spawnError);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  result.out = detail::readWholeFile(outPath);
  result.err = detail::readWholeFile(errPath);
  return result;
}

} // namespace mirelo_test

#endif // MIRELO_TEST_COMMAND_RUNNER_HPP
