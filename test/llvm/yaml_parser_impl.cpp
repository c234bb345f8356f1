#include "llvm/yaml_parser_impl.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Casting.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/YAMLParser.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/yaml_parser_config.hpp"

namespace mirelo {
namespace {

// The deepest nesting of lists and mappings a text may have. A record needs
// four levels ("Lengths" of a contraction: mapping, problems, tensors,
// extents); the bound leaves ample room and keeps LLVM's reader, which
// descends one call per level, far from the end of the stack.
constexpr unsigned kMaxNestingDepth = 64;

// Whether `node` and everything below it nest at most `levelsLeft` lists or
// mappings deep. The walk stops at the first node beyond the bound, so its
// own recursion never goes deeper than the bound either.
bool nestsWithin(llvm::yaml::Node *node, unsigned levelsLeft) {
  if (auto *sequence = llvm::dyn_cast<llvm::yaml::SequenceNode>(node)) {
    if (levelsLeft == 0)
      return false;
    for (llvm::yaml::Node &entry : *sequence)
      if (!nestsWithin(&entry, levelsLeft - 1))
        return false;
  } else if (auto *mapping = llvm::dyn_cast<llvm::yaml::MappingNode>(node)) {
    if (levelsLeft == 0)
      return false;
    for (llvm::yaml::KeyValueNode &entry : *mapping) {
      // The key first: fetching the value skips over the key.
      llvm::yaml::Node *key = entry.getKey();
      if (key != nullptr && !nestsWithin(key, levelsLeft - 1))
        return false;
      llvm::yaml::Node *value = entry.getValue();
      if (value != nullptr && !nestsWithin(value, levelsLeft - 1))
        return false;
    }
  }
  return true;
}

// Whether every document of the text nests within kMaxNestingDepth. The
// text is parsed lazily, one node at a time, so a deep text is refused after
// reading no more than the bound's worth of its nesting. Syntax errors are
// not reported here: the reader proper reports them.
bool nestsWithinBound(llvm::MemoryBufferRef text) {
  llvm::SourceMgr silent;
  silent.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  llvm::yaml::Stream stream(text, silent);
  for (llvm::yaml::Document &document : stream) {
    llvm::yaml::Node *root = document.getRoot();
    if (root != nullptr && !nestsWithin(root, kMaxNestingDepth))
      return false;
  }
  return true;
}

// The whole text of the regular file at `path`, or nothing after the reason
// is reported. Opened without blocking and judged by the opened descriptor:
// a FIFO would hang the reader, a device such as /dev/zero never ends, and a
// directory opens but reads nothing. Reading stops one byte past the bound,
// so a file that grows while it is read is refused too.
std::optional<std::string> readRegularFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    llvm::errs() << "Cannot open file for reading: " << path << "\n";
    return std::nullopt;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    llvm::errs() << "Cannot open file for reading: " << path << "\n";
    return std::nullopt;
  }
  auto reportTooLarge = [&] {
    llvm::errs() << "File is larger than " << kMaxYamlConfigFileBytes
                 << " bytes, the most a test-parameter file may hold: " << path << "\n";
  };
  if (static_cast<uint64_t>(info.st_size) > kMaxYamlConfigFileBytes) {
    reportTooLarge();
    return std::nullopt;
  }
  llvm::outs() << "Opened file for reading: " << path << "\n";
  llvm::outs().flush();

  std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t done = 0;
  while (true) {
    if (done == text.size()) {
      if (text.size() > kMaxYamlConfigFileBytes)
        break;
      text.resize(std::min(text.size() * 2, kMaxYamlConfigFileBytes + 1));
    }
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      llvm::errs() << "Cannot read file: " << path << "\n";
      return std::nullopt;
    }
    if (got == 0)
      break;
    done += static_cast<size_t>(got);
  }
  if (done > kMaxYamlConfigFileBytes) {
    reportTooLarge();
    return std::nullopt;
  }
  text.resize(done);
  return text;
}

// A file made beside its destination, removed again unless it has been
// renamed into place.
struct TemporaryFile {
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (created)
      std::remove(path.c_str());
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  // Creates a new file named after `destination` with a random suffix and
  // returns its descriptor, or -1 with errno set. It never opens an existing
  // file or follows a link (O_EXCL), and gets the permissions a plain create
  // gives (0666 less the umask), or `keptMode`, those of the file it
  // replaces: a rewrite through a rename must not change who may read the
  // file. Not LLVM's createUniqueFile: its model would randomise every '%'
  // of the destination's own name as well.
  int create(const std::string &destination, std::optional<unsigned> keptMode) {
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      path = destination + "." + llvm::utohexstr(llvm::sys::Process::GetRandomNumber());
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST)
        break;
    }
    created = fd >= 0;
    if (fd >= 0 && keptMode)
      ::fchmod(fd, *keptMode); // the file is ours, so this cannot be refused
    return fd;
  }

  std::string path;
  bool created = false;
};

// The record as the writer sees it: the mapping alone. LLVM's writer runs a
// failing validation into an assertion; storeToFile reports the message
// itself and then writes the record through this view.
template <typename ConfigT> struct UnvalidatedRecord {
  ConfigT &record;
};

} // namespace
} // namespace mirelo

namespace llvm {
namespace yaml {

template <typename ConfigT> struct MappingTraits<mirelo::UnvalidatedRecord<ConfigT>> {
  static void mapping(IO &io, mirelo::UnvalidatedRecord<ConfigT> &view) {
    MappingTraits<ConfigT>::mapping(io, view.record);
  }
};

} // namespace yaml
} // namespace llvm

namespace mirelo {

template <typename ConfigT>
std::optional<ConfigT> YamlConfigLoader<ConfigT>::loadFromFile(const std::string &filePath) {
  // Memory may still run out (the text is copied while it is parsed); the
  // promise that nothing throws holds then too.
  try {
    std::optional<std::string> text = readRegularFile(filePath);
    if (!text)
      return std::nullopt;
    return loadFromString(*text);
  } catch (const std::exception &error) {
    llvm::errs() << "Cannot read file: " << filePath << "\n";
    llvm::errs() << "Error: " << error.what() << "\n";
  } catch (...) {
    llvm::errs() << "Cannot read file: " << filePath << "\n";
  }
  return std::nullopt;
}

template <typename ConfigT>
std::optional<ConfigT> YamlConfigLoader<ConfigT>::loadFromString(const std::string &yamlString) {
  ConfigT result{};

  // The buffer ends at the first NUL character, which also serves as its
  // terminator.
  std::unique_ptr<llvm::MemoryBuffer> buffer = llvm::MemoryBuffer::getMemBuffer(
      llvm::StringRef(yamlString.c_str()), /*BufferName=*/"",
      /*RequiresNullTerminator=*/true);
  if (buffer->getBufferSize() == 0) {
    llvm::errs() << "Cannot use empty string for MemoryBuffer\n";
    return std::nullopt;
  }

  // LLVM's reader descends one call per level of nesting and would run out
  // of stack on a deep enough text, whatever its content.
  if (!nestsWithinBound(buffer->getMemBufferRef())) {
    llvm::errs() << "error: lists and mappings nested deeper than " << kMaxNestingDepth
                 << " levels\n";
    llvm::errs() << "Error reading input config: " << yamlString << "\n";
    return std::nullopt;
  }

  llvm::yaml::Input input(buffer->getMemBufferRef());
  // LLVM's reader dereferences the missing root of a document without
  // content (only comments, markers or blank lines); such a text is refused
  // like an empty one before anything is read. A root it cannot represent
  // (an alias) is reported through its error state while the document is
  // still selected; reading into the record would then dereference that
  // missing root as well.
  if (input.setCurrentDocument()) {
    if (!input.error()) {
      llvm::yaml::EmptyContext context;
      llvm::yaml::yamlize(input, result, true, context);
    }
  } else if (!input.error()) {
    llvm::errs() << "Cannot use empty string for MemoryBuffer\n";
    return std::nullopt;
  }

  if (input.error()) {
    llvm::errs() << "Error reading input config: " << yamlString << "\n";
    return std::nullopt;
  }
  return result;
}

template <typename ConfigT>
bool YamlConfigLoader<ConfigT>::storeToFile(const std::string &filePath,
                                            const ConfigT &config) {
  // The text goes to a new file beside the path, renamed over it once it is
  // whole: a write that fails leaves the old file as it was, a link at the
  // path is replaced instead of written through, and nothing is opened at
  // the path itself, so a FIFO there cannot block the writer.
  struct stat existing {};
  std::optional<unsigned> keptMode;
  if (::lstat(filePath.c_str(), &existing) == 0) {
    if (S_ISREG(existing.st_mode)) {
      keptMode = existing.st_mode & 0777;
    } else if (!S_ISLNK(existing.st_mode)) {
      llvm::errs() << "Cannot open file for writing: " << filePath << "\n";
      llvm::errs() << "Error: not a regular file\n";
      return false;
    }
  }
  TemporaryFile temporary;
  const int fd = temporary.create(filePath, keptMode);
  if (fd < 0) {
    const std::error_code openError(errno, std::generic_category());
    llvm::errs() << "Cannot open file for writing: " << filePath << "\n";
    llvm::errs() << "Error: " << openError.message() << "\n";
    return false;
  }
  llvm::outs() << "Opened file for writing: " << filePath << "\n";
  llvm::outs().flush();

  std::error_code writeError;
  {
    llvm::raw_fd_ostream fileStream(fd, /*shouldClose=*/true);
    // LLVM's writer takes the record by non-const reference.
    ConfigT record = config;
    {
      llvm::yaml::Output output(fileStream, /*Ctxt=*/nullptr, /*WrapColumn=*/70);
      std::string message = llvm::yaml::MappingTraits<ConfigT>::validate(output, record);
      if (!message.empty())
        llvm::errs() << message << "\n";
      UnvalidatedRecord<ConfigT> view{record};
      output << view;
    }
    fileStream.flush();
    if (!fileStream.has_error() && ::fsync(fd) != 0)
      writeError = std::error_code(errno, std::generic_category());
    fileStream.close();
    // A stream that still holds an error when it is destroyed ends the
    // process.
    if (!writeError)
      writeError = fileStream.error();
    fileStream.clear_error();
  }
  if (!writeError && std::rename(temporary.path.c_str(), filePath.c_str()) != 0)
    writeError = std::error_code(errno, std::generic_category());
  if (writeError) {
    llvm::errs() << "Cannot write file: " << filePath << "\n";
    llvm::errs() << "Error: " << writeError.message() << "\n";
    return false;
  }
  temporary.created = false; // renamed into place
  return true;
}

template class YamlConfigLoader<ContractionTestParams>;
template class YamlConfigLoader<PermutationTestParams>;
template class YamlConfigLoader<ReductionTestParams>;

} // namespace mirelo
