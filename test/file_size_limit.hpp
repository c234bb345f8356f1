// A lowered file-size limit for tests of writes that fail midway.
#ifndef MIRELO_TEST_FILE_SIZE_LIMIT_HPP
#define MIRELO_TEST_FILE_SIZE_LIMIT_HPP

#include <sys/resource.h>

#include <csignal>

namespace mirelo_test {

/// Lowers the process's soft file-size limit (RLIMIT_FSIZE) to \p bytes and
/// ignores SIGXFSZ for the lifetime of the object, so that a write past the
/// limit fails with EFBIG instead of ending the process; restores both.
/// The limit holds for every thread: construct it around the one call
/// under test, after the test has written its own files.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &mSaved) == 0) {
      rlimit lowered = mSaved;
      lowered.rlim_cur = bytes;
      mLowered = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
  }
  ~FileSizeLimit() {
    if (mLowered)
      ::setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mPreviousHandler);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  /// Whether the limit could be lowered; the test cannot show anything
  /// otherwise.
  bool lowered() const { return mLowered; }

private:
  rlimit mSaved{};
  bool mLowered = false;
  void (*mPreviousHandler)(int) = SIG_DFL;
};

} // namespace mirelo_test

#endif // MIRELO_TEST_FILE_SIZE_LIMIT_HPP
