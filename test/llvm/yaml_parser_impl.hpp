// Reading and writing of YAML test-parameter files.
#ifndef MIRELO_TEST_YAML_PARSER_IMPL_HPP
#define MIRELO_TEST_YAML_PARSER_IMPL_HPP

#include <cstddef>
#include <optional>
#include <string>

#include "01_contraction/contraction_test_params.hpp"
#include "02_elementwise/elementwise_test_params.hpp"
#include "03_reduction/reduction_test_params.hpp"

namespace mirelo {

/// The largest file loadFromFile reads: records take a few hundred bytes,
/// and a bound keeps an endless or runaway file from taking all memory.
inline constexpr size_t kMaxYamlConfigFileBytes = size_t{64} << 20; // 64 MiB

/// Reads and writes one test-parameter record of type \p ConfigT per YAML
/// document. Failures are reported on standard error and through an empty
/// result (readers) or false (writer); nothing throws.
///
/// Instantiated for ContractionTestParams, PermutationTestParams and
/// ReductionTestParams.
template <typename ConfigT> class YamlConfigLoader {
public:
  /// Reads the whole file \p filePath and hands its text to loadFromString.
  /// Anything but a regular file (a FIFO, a device, a directory) is refused
  /// without blocking, and so is a file of more than
  /// kMaxYamlConfigFileBytes bytes.
  static std::optional<ConfigT> loadFromFile(const std::string &filePath);

  /// Reads and validates one record. The text is read up to its first NUL
  /// character; a text without document content is refused like an empty
  /// one.
  static std::optional<ConfigT> loadFromString(const std::string &yamlString);

  /// Writes \p config as one YAML document, replacing the file. A record
  /// that fails validation is reported on standard error and written all
  /// the same. The text goes to a new file beside the path, renamed over it
  /// when whole: on failure the old file is left as it was, a link at the
  /// path is replaced, not followed, and a FIFO, device or directory there
  /// is refused without blocking. A new file gets the permissions a plain
  /// create gives (0666 less the umask); a replaced regular file's
  /// permissions are kept. Returns whether the file was written.
  static bool storeToFile(const std::string &filePath, const ConfigT &config);
};

extern template class YamlConfigLoader<ContractionTestParams>;
extern template class YamlConfigLoader<PermutationTestParams>;
extern template class YamlConfigLoader<ReductionTestParams>;

} // namespace mirelo

#endif // MIRELO_TEST_YAML_PARSER_IMPL_HPP
