// A directory of one test's own under googletest's temporary directory,
// removed with everything in it when the object goes. The fuzz targets,
// which have no googletest, keep their own in fuzz/scratch_directory.hpp.
#ifndef MIRELO_TEST_SCRATCH_DIRECTORY_HPP
#define MIRELO_TEST_SCRATCH_DIRECTORY_HPP

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace mirelo_test {

/// Tests that plant files, links or FIFOs beside the path under test use one,
/// so that what a call leaves beside the path can be listed and nothing of
/// it outlives the test. A directory that cannot be made leaves path()
/// empty and fails the running test.
class ScratchDirectory {
public:
  /// \p prefix starts the directory's name, to tell whose it is.
  explicit ScratchDirectory(const std::string &prefix) {
    std::string pattern = testing::TempDir() + prefix + "_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
      mPath = pattern;
    else
      ADD_FAILURE() << "cannot make a scratch directory " << pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!mPath.empty())
      std::filesystem::remove_all(mPath, ignored);
  }
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;

  const std::string &path() const { return mPath; }
  /// The path of \p name inside the directory.
  std::string path(const std::string &name) const { return mPath + "/" + name; }

  /// The names the directory holds, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(mPath, error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  std::string mPath;
};

} // namespace mirelo_test

#endif // MIRELO_TEST_SCRATCH_DIRECTORY_HPP
