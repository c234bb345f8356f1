#include "whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace mirelo::emulator {
namespace {

// Closes a descriptor and removes a file on every path that does not keep
// them.
class TemporaryFile {
public:
  explicit TemporaryFile(const char* beside) : mBeside(beside) {}
  ~TemporaryFile() {
    if (mFd >= 0)
      ::close(mFd);
    if (!mKept)
      std::remove(mPath.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file named after the path it will replace, with a random
  // suffix; never opens an existing file or follows a link (O_EXCL). It gets
  // the permissions a plain create gives (0666 less the umask), or
  // `keptMode`, those of the file it replaces: a rewrite through a rename
  // must not change who may read the file.
  bool create(std::optional<mode_t> keptMode) {
    for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
      mPath = mBeside + "." + randomSuffix();
      mFd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (mFd < 0 && errno != EEXIST)
        break;
    }
    mKept = mFd < 0; // nothing to remove when nothing was created
    if (mFd >= 0 && keptMode)
      ::fchmod(mFd, *keptMode); // the file is ours, so this cannot be refused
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
  // Six letters or digits, different for every call of the process and
  // unlikely to repeat across processes; O_EXCL settles any clash.
  static std::string randomSuffix() {
    static std::atomic<uint64_t> calls{0};
    uint64_t x = calls.fetch_add(1) ^ (static_cast<uint64_t>(::getpid()) << 40) ^
                 static_cast<uint64_t>(
                     std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64's finaliser, so that neighbouring inputs share no letters.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, ' ');
    for (char& letter : suffix) {
      letter = kLetters[x % 62];
      x /= 62;
    }
    return suffix;
  }

  std::string mBeside;
  std::string mPath;
  int mFd = -1;
  bool mKept = true;
};

// What stands at a path a file is to be renamed over.
struct ReplacedEntry {
  // Nothing, a regular file or a link (which is replaced itself). Anything
  // else is no file of ours to replace, and a FIFO or device renamed away
  // would surprise whoever made it.
  bool mayReplace = true;
  // The permissions of the regular file there, which its replacement keeps.
  std::optional<mode_t> mode;
};

ReplacedEntry entryAt(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0)
    return {}; // nothing there, or nothing reachable; the create says which
  if (S_ISREG(info.st_mode))
    return {true, info.st_mode & 0777};
  return {S_ISLNK(info.st_mode), std::nullopt};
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
  const ReplacedEntry replaced = entryAt(path);
  if (!replaced.mayReplace)
    return "something other than a regular file is at the path";
  TemporaryFile file(path);
  if (!file.create(replaced.mode))
    return "the file cannot be created";
  if (!file.writeAll(bytes) || !file.flushAndClose())
    return "the file cannot be written";
  if (!file.renameTo(path))
    return "the file cannot be put in place";
  return nullptr;
}

} // namespace mirelo::emulator
