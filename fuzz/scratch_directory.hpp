// A fuzz target's scratch directory, for code under test that replaces a
// file by writing a new one beside it and renaming it over the path: that
// needs a real directory, which an in-memory file (scratch_file.hpp) has
// not.
//
// The directory is named after the target and the process
// ("mirelo_fuzz_<name>.<pid>") under TMPDIR, or /dev/shm where TMPDIR is
// unset, so that its files stay in memory. It is removed when the process
// exits normally and before a failure of the target aborts it. A process
// that ends otherwise (a crash report, a timeout, a kill) cannot remove it;
// the next run of the same target removes every such directory whose
// process is gone, so at most the directories of the last killed runs
// remain until then.
//
// Not the tests' test/scratch_directory.hpp: that one needs googletest (its
// temporary directory, a failure of the running test), which no fuzz target
// links, and it does not clear the directories of killed runs, which a
// fuzzer leaves as a matter of course (timeouts, crash reports).
#ifndef MIRELO_FUZZ_SCRATCH_DIRECTORY_HPP
#define MIRELO_FUZZ_SCRATCH_DIRECTORY_HPP

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace mirelo::fuzz {

class ScratchDirectory {
public:
  // `name` tells the target's directories apart from other targets' and
  // names it in the message of a failure, which ends the process: a target
  // without its directory tests nothing.
  explicit ScratchDirectory(const char* name) : mName(name) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path base =
        tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/dev/shm";
    const std::string prefix = std::string("mirelo_fuzz_") + name + ".";
    removeDirectoriesOfEndedRuns(base, prefix);
    mPath = (base / (prefix + std::to_string(::getpid()))).string();
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored); // a reused pid's leftovers
    if (::mkdir(mPath.c_str(), 0700) != 0) {
      std::fprintf(stderr, "%s: cannot make the scratch directory %s\n", mName, mPath.c_str());
      std::abort();
    }
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() { remove(); }

  // The path of `file` inside the directory.
  std::string path(const char* file) const { return mPath + "/" + file; }

  // Removes the directory and everything in it; for a target that is about
  // to abort.
  void remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }

private:
  static void removeDirectoriesOfEndedRuns(const std::filesystem::path& base,
                                           const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      const std::string name = entry.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0)
        continue;
      char* end = nullptr;
      const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
      if (end == name.c_str() + prefix.size() || *end != '\0' || pid <= 0)
        continue;
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
  }

  const char* mName;
  std::string mPath;
};

} // namespace mirelo::fuzz

#endif // MIRELO_FUZZ_SCRATCH_DIRECTORY_HPP
