#include "llvm/yaml_parser_impl.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "llvm/Support/Casting.h"
#include "llvm/Support/MemoryBuffer.h"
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
  // Opening a directory as a stream succeeds and every read then fails
  // silently; it is no file to read.
  std::error_code statusError;
  bool isDirectory = std::filesystem::is_directory(filePath, statusError);
  std::ifstream inputStream(filePath, std::ios::in | std::ios::binary);
  if (isDirectory || inputStream.fail()) {
    llvm::errs() << "Cannot open file for reading: " << filePath << "\n";
    return std::nullopt;
  }
  llvm::outs() << "Opened file for reading: " << filePath << "\n";
  llvm::outs().flush();

  std::string yamlString((std::istreambuf_iterator<char>(inputStream)),
                         std::istreambuf_iterator<char>());
  if (inputStream.bad()) {
    llvm::errs() << "Cannot read file: " << filePath << "\n";
    return std::nullopt;
  }
  return loadFromString(yamlString);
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

namespace {

// Opens `path` for writing, created or truncated. Without blocking: a pipe
// at the path that nobody reads would hang the caller inside open(); it is
// refused like any path that cannot be opened. Once open, writes block as
// usual. Returns -1 with errno set on failure.
int openForWriting(const std::string &path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0)
    return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

} // namespace

template <typename ConfigT>
bool YamlConfigLoader<ConfigT>::storeToFile(const std::string &filePath,
                                            const ConfigT &config) {
  const int fd = openForWriting(filePath);
  if (fd < 0) {
    const std::error_code openError(errno, std::generic_category());
    llvm::errs() << "Cannot open file for writing: " << filePath << "\n";
    llvm::errs() << "Error: " << openError.message() << "\n";
    return false;
  }
  llvm::raw_fd_ostream fileStream(fd, /*shouldClose=*/true);
  llvm::outs() << "Opened file for writing: " << filePath << "\n";
  llvm::outs().flush();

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
  fileStream.close();

  // A stream that still holds an error when it is destroyed ends the process.
  std::error_code writeError = fileStream.error();
  fileStream.clear_error();
  if (writeError) {
    llvm::errs() << "Cannot write file: " << filePath << "\n";
    llvm::errs() << "Error: " << writeError.message() << "\n";
    return false;
  }
  return true;
}

template class YamlConfigLoader<ContractionTestParams>;
template class YamlConfigLoader<PermutationTestParams>;
template class YamlConfigLoader<ReductionTestParams>;

} // namespace mirelo
