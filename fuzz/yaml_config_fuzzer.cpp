// Fuzz target of the YAML test-parameter loader: every text is read as each
// of the three record kinds. Reading must end in a record or a refusal,
// never in a crash, a hang or undefined behaviour; and a record that is read
// must store to a text that reads back and stores to the same text again.
//
// The first store may differ from the input (numbers are written with six
// significant digits, defaults are left out), so the check compares the
// second store with the first: from there on the text must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "llvm/yaml_parser_impl.hpp"
#include "scratch_directory.hpp"

namespace {

// The directory the records are stored in: the writer puts a new file
// beside the path and renames it over the path.
const mirelo::fuzz::ScratchDirectory &scratchDirectory() {
  static const mirelo::fuzz::ScratchDirectory directory("yaml_config");
  return directory;
}

// The file the records are stored to and read back from.
const std::string &scratchPath() {
  static const std::string path = scratchDirectory().path("record.yaml");
  return path;
}

[[noreturn]] void fail(const char *what, const std::string &text) {
  std::fprintf(stderr, "yaml_config_fuzzer: %s\n--- text:\n%s\n---\n", what, text.c_str());
  scratchDirectory().remove();
  std::abort();
}

template <typename ConfigT> std::string storedText(const ConfigT &record, const std::string &input) {
  if (!mirelo::YamlConfigLoader<ConfigT>::storeToFile(scratchPath(), record))
    fail("a record that was read could not be stored", input);
  std::ifstream stream(scratchPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

template <typename ConfigT> void readAndStoreTwice(const std::string &text) {
  const std::optional<ConfigT> record = mirelo::YamlConfigLoader<ConfigT>::loadFromString(text);
  if (!record)
    return;
  const std::string stored = storedText(*record, text);
  const std::optional<ConfigT> again = mirelo::YamlConfigLoader<ConfigT>::loadFromString(stored);
  if (!again)
    fail("a stored record does not read back", stored);
  if (storedText(*again, stored) != stored)
    fail("a stored record read back stores to another text", stored);
}

bool hasOption(int argc, char **argv, const char *prefix) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
      return true;
  return false;
}

} // namespace

// Options the target brings along unless the command line gives its own:
// its token dictionary, so that every run, the short CI run included,
// mutates with the record keys, spellings and YAML's markers; and closed
// standard output and error, since the loader reports every refused text
// there (libFuzzer's own output and crash reports still appear;
// -close_fd_mask=0 shows the loader's messages too).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  static std::string dictionary = std::string("-dict=") + MIRELO_YAML_CONFIG_DICTIONARY;
  static std::string quiet = "-close_fd_mask=3";
  static std::vector<char *> arguments;
  if (*argc < 1)
    return 0;
  arguments.assign(*argv, *argv + *argc);
  if (!hasOption(*argc, *argv, "-dict="))
    arguments.insert(arguments.begin() + 1, dictionary.data());
  if (!hasOption(*argc, *argv, "-close_fd_mask="))
    arguments.insert(arguments.begin() + 1, quiet.data());
  *argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  readAndStoreTwice<mirelo::ContractionTestParams>(text);
  readAndStoreTwice<mirelo::PermutationTestParams>(text);
  readAndStoreTwice<mirelo::ReductionTestParams>(text);
  return 0;
}
