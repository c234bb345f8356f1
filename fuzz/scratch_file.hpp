// A fuzz target's scratch file: an anonymous file in memory, reached through
// its descriptor's path under /proc/self/fd by code that takes a path.
//
// It has no name in any directory, so nothing is left behind however the
// process ends (a crash report, a timeout, Ctrl-C, a kill), and parallel
// jobs never share one. Opening the path opens the same file again, with an
// offset of its own; an open that truncates empties it.
#ifndef MIRELO_FUZZ_SCRATCH_FILE_HPP
#define MIRELO_FUZZ_SCRATCH_FILE_HPP

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace mirelo::fuzz {

class ScratchFile {
public:
  // `name` names the file in /proc/self/fd listings and in the message of a
  // failure, which ends the process: a target without its file tests
  // nothing.
  explicit ScratchFile(const char* name) : mName(name) {
    mDescriptor = ::memfd_create(name, MFD_CLOEXEC);
    if (mDescriptor < 0)
      fail("no in-memory scratch file (memfd_create failed)");
    mPath = "/proc/self/fd/" + std::to_string(mDescriptor);
    if (::access(mPath.c_str(), R_OK | W_OK) != 0)
      fail("the scratch file cannot be reached through /proc/self/fd");
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { ::close(mDescriptor); }

  const std::string& path() const { return mPath; }

  // Replaces the file's contents by `bytes`.
  void replace(std::span<const unsigned char> bytes) const {
    if (::ftruncate(mDescriptor, 0) != 0)
      fail("the scratch file cannot be emptied");
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t step = ::pwrite(mDescriptor, bytes.data() + written,
                                    bytes.size() - written, static_cast<off_t>(written));
      if (step <= 0)
        fail("the scratch file cannot be written");
      written += static_cast<size_t>(step);
    }
  }

private:
  [[noreturn]] void fail(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", mName, what);
    std::abort();
  }

  const char* mName;
  int mDescriptor = -1;
  std::string mPath;
};

} // namespace mirelo::fuzz

#endif // MIRELO_FUZZ_SCRATCH_FILE_HPP
