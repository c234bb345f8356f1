// The permissions a file written by a rename into place must end with: those
// a plain create gives (0666 less the umask) for a new file, and the old
// file's own when a regular file is replaced. A writer that creates its new
// file with mkstemp's 0600, or copies a link's target, shows in one of the
// cases below.
#ifndef MIRELO_TEST_REPLACED_FILE_MODE_HPP
#define MIRELO_TEST_REPLACED_FILE_MODE_HPP

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace mirelo_test {

/// Sets the process's file-creation mask for the lifetime of the object and
/// restores the previous one.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : mSaved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(mSaved); }
  ScopedUmask(const ScopedUmask &) = delete;
  ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
  mode_t mSaved;
};

/// What stands at the path before the write, and the permissions the path
/// must have after it.
struct FileModeCase {
  enum class Before { Nothing, RegularFile, LinkToARegularFile };
  const char *name;
  mode_t umask;
  Before before;
  mode_t beforeMode; // of the file at the path, or of the link's target
  mode_t expected;
};

// Each expected mode is one no other rule gives: 0604 is no mode 0666 less
// a umask of 077 or 022 leaves, and 0640 and 0664 are not mkstemp's 0600.
inline constexpr FileModeCase kFileModeCases[] = {
    {"NewFileUnderUmask027", 027, FileModeCase::Before::Nothing, 0, 0640},
    {"NewFileUnderUmask002", 002, FileModeCase::Before::Nothing, 0, 0664},
    {"ReplacedFileKeepsItsMode", 077, FileModeCase::Before::RegularFile, 0604, 0604},
    {"ReplacedLinkGetsTheCreateMode", 022, FileModeCase::Before::LinkToARegularFile, 0604, 0644},
};

/// A mode as chmod(1) writes it, e.g. "0640".
inline std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode & 0777));
  return text;
}

/// Puts what \p c names at \p path (a link's target goes to \p linkTarget).
inline void prepareFileModeCase(const FileModeCase &c, const std::string &path,
                                const std::string &linkTarget) {
  const std::string file = c.before == FileModeCase::Before::LinkToARegularFile ? linkTarget : path;
  if (c.before == FileModeCase::Before::Nothing)
    return;
  std::ofstream(file) << "the old file\n";
  ASSERT_EQ(::chmod(file.c_str(), c.beforeMode), 0) << c.name << ": chmod " << file;
  if (c.before == FileModeCase::Before::LinkToARegularFile)
    ASSERT_EQ(::symlink(linkTarget.c_str(), path.c_str()), 0) << c.name << ": symlink " << path;
}

/// The permissions at \p path (not followed) are those \p c expects, and a
/// link's target keeps its own.
inline void expectFileModeAfterWrite(const FileModeCase &c, const std::string &path,
                                     const std::string &linkTarget) {
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.name << ": nothing at " << path;
  EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name << ": no regular file at " << path;
  EXPECT_EQ(modeText(info.st_mode), modeText(c.expected))
      << "case " << c.name << ": the written file's permissions (umask " << modeText(c.umask)
      << ", before: "
      << (c.before == FileModeCase::Before::Nothing ? "nothing"
          : c.before == FileModeCase::Before::RegularFile
              ? "a file of mode " + modeText(c.beforeMode)
              : "a link to a file of mode " + modeText(c.beforeMode))
      << ")";
  if (c.before == FileModeCase::Before::LinkToARegularFile) {
    ASSERT_EQ(::stat(linkTarget.c_str(), &info), 0) << c.name << ": " << linkTarget;
    EXPECT_EQ(modeText(info.st_mode), modeText(c.beforeMode))
        << "case " << c.name << ": the link's target's permissions";
  }
}

} // namespace mirelo_test

#endif // MIRELO_TEST_REPLACED_FILE_MODE_HPP
