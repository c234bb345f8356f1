#include "whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace mirelo::emulator {
namespace {

// Closes a descriptor and removes a file on every path that does not keep
// them.
class TemporaryFile {
public:
  explicit TemporaryFile(std::string path) : mPath(std::move(path)) {}
  ~TemporaryFile() {
    if (mFd >= 0)
      ::close(mFd);
    if (!mKept)
      std::remove(mPath.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file from the template path (ending in XXXXXX); never
  // opens an existing file or follows a link.
  bool create() {
    mFd = ::mkstemp(mPath.data());
    mKept = mFd < 0; // nothing to remove when nothing was created
    return mFd >= 0;
  }

  // A short write (a full disk, the file-size limit) is a failure.
  bool writeAll(std::span<const unsigned char> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(mFd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0)
        return false;
      done += static_cast<size_t>(written);
    }
    return true;
  }

  // On the disk before the rename: otherwise a crash soon after could leave
  // the new name on a file whose bytes never arrived.
  bool flushAndClose() {
    const bool flushed = ::fsync(mFd) == 0;
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0 && flushed;
  }

  bool renameTo(const char* path) {
    if (std::rename(mPath.c_str(), path) != 0)
      return false;
    mKept = true;
    return true;
  }

private:
  std::string mPath;
  int mFd = -1;
  bool mKept = true;
};

// Whether the path names something a file may be renamed over: nothing, a
// regular file or a link (which is replaced itself). Anything else is no
// file of ours to replace, and a FIFO or device renamed away would surprise
// whoever made it.
bool mayReplace(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0)
    return true; // nothing there, or nothing reachable; the create says which
  return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
}

} // namespace

const char* readWholeRegularFile(const char* path, uint64_t maxBytes, const char* tooLarge,
                                 std::vector<unsigned char>& bytes) {
  // O_NONBLOCK: a FIFO at the path must not hang the caller in open(); the
  // descriptor's check below then refuses it. The check is made on what was
  // opened, so the path cannot change kind in between.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return "the file cannot be opened";
  struct stat info {};
  const char* why = nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "no regular file at the path";
  } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    why = tooLarge;
  } else {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      done += static_cast<size_t>(got);
    }
    if (done != bytes.size())
      why = "the file cannot be read whole";
  }
  ::close(fd);
  return why;
}

const char* replaceWholeFile(const char* path, std::span<const unsigned char> bytes) {
  // Checked by name, so something may take the path's place before the
  // rename; the rename then replaces it by a regular file, which neither
  // blocks nor writes through it.
  if (!mayReplace(path))
    return "something other than a regular file is at the path";
  TemporaryFile file(std::string(path) + ".XXXXXX");
  if (!file.create())
    return "the file cannot be created";
  if (!file.writeAll(bytes) || !file.flushAndClose())
    return "the file cannot be written";
  if (!file.renameTo(path))
    return "the file cannot be put in place";
  return nullptr;
}

} // namespace mirelo::emulator
