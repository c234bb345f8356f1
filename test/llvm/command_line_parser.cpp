#include "llvm/command_line_parser.hpp"

#include <string>

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/raw_ostream.h"

#include "mirelo.h"
#include "mirelo_options.hpp"

// A program that never calls parseOptions (one with a main of its own) must
// still register the options; the build asks the linker for this symbol so
// that the object holding the registration is always linked in.
extern "C" {
extern const int mireloTestOptionsAnchor;
const int mireloTestOptionsAnchor = 0;
}

namespace mirelo {
namespace {

// Registered by static initialisation, in this order; the command-line
// library keeps pointers to them until the process ends. An option given
// more than once takes its last value (LLVM 14 rejects a repeat unless told
// otherwise).
//
// The priority puts the registration ahead of every initialiser without one
// (a program's test registrations, googletest's flags), whatever order the
// linker places the objects in: a program's start-up then runs in one order.
#define MIRELO_REGISTER_FIRST [[gnu::init_priority(1000)]]

MIRELO_REGISTER_FIRST llvm::cl::OptionCategory
    MireloCategory("Mirelo Options", "Options for Mirelo testing framework");

MIRELO_REGISTER_FIRST llvm::cl::opt<std::string>
    mireloInputFilename("y", llvm::cl::desc("Specify input YAML filename"),
                        llvm::cl::value_desc("filename"),
                        llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<std::string>
    mireloOutputFilename("o", llvm::cl::desc("Specify output CSV filename"),
                         llvm::cl::value_desc("filename"),
                         llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<std::string>
    mireloLogFilename("l", llvm::cl::desc("Specify log filename"),
                      llvm::cl::value_desc("filename"),
                      llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<std::string> mireloValidationOption(
    "v", llvm::cl::desc("Specify whether to perform validation"),
    llvm::cl::value_desc("ON/OFF"), llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<int> mireloHotRuns(
    "hot_runs",
    llvm::cl::desc("Specify number of benchmark runs to include in the timing"),
    llvm::cl::value_desc("integer number"), llvm::cl::init(1),
    llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<int> mireloColdRuns(
    "cold_runs",
    llvm::cl::desc("Specify number of benchmark runs to exclude from timing, "
                   "but to warm up frequency"),
    llvm::cl::value_desc("integer number"), llvm::cl::init(0),
    llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);
MIRELO_REGISTER_FIRST llvm::cl::opt<int> mireloOmitMask(
    "omit",
    llvm::cl::desc("Output verbosity omission\n 0x1 - Skipped Result\n 0x2 - "
                   "Failed Result\n 0x4 - Passed Result\n 0x8 - Cout Messages"),
    llvm::cl::value_desc("Bitmask [3:0]"), llvm::cl::init(0),
    llvm::cl::cat(MireloCategory), llvm::cl::ZeroOrMore);

#undef MIRELO_REGISTER_FIRST

void printVersion(llvm::raw_ostream &os) {
  os << "Mirelo version: " << static_cast<uint64_t>(mireloGetVersion())
     << "\n";
}

// Options that LLVM Support registers for its own tools would otherwise
// crowd the help; they stay accepted, only unlisted.
void hideUnrelatedOptions() {
  llvm::cl::HideUnrelatedOptions(MireloCategory,
                                 *llvm::cl::TopLevelSubCommand);
}

} // namespace

void parseOptions(int argc, char **argv) {
  auto &options = MireloOptions::instance();

  llvm::cl::SetVersionPrinter(printVersion);
  hideUnrelatedOptions();
  // Without an error stream the library reports a rejected command line on
  // standard error and ends the process with status 1.
  llvm::cl::ParseCommandLineOptions(argc, argv, "");

  options->setInputYAMLFilename(mireloInputFilename);
  options->setOutputStreamFilename(mireloOutputFilename);
  options->setLogStreamFilename(mireloLogFilename);
  options->setOmits(mireloOmitMask);
  options->setValidation(mireloValidationOption);
  options->setHotRuns(mireloHotRuns);
  options->setColdRuns(mireloColdRuns);

  if (!options->inputFilename().empty())
    options->setDefaultParams(false);
  if (!options->outputFilename().empty())
    options->setOstream(options->outputFilename());
  if (!options->logFilename().empty())
    options->setLogOstream(options->logFilename());
}

void printHelp(char *programName) {
  hideUnrelatedOptions();
  // Parsing the program name alone tells the library the name for its usage
  // line; no option is set.
  char *helpArgv[] = {programName, nullptr};
  llvm::cl::ParseCommandLineOptions(1, helpArgv, "");

  auto &registered = llvm::cl::getRegisteredOptions(*llvm::cl::TopLevelSubCommand);
  auto helpList = registered.find("help-list");
  if (helpList != registered.end())
    helpList->second->setHiddenFlag(llvm::cl::NotHidden);

  llvm::cl::PrintHelpMessage(/*Hidden=*/false, /*Categorized=*/true);
  // main writes to the C stdout next; keep the order on screen.
  llvm::outs().flush();
}

void llvmShutdown() {
  if (llvm::outs().GetNumBytesInBuffer() > 0)
    llvm::outs().flush();
  if (llvm::errs().GetNumBytesInBuffer() > 0)
    llvm::errs().flush();
  llvm::llvm_shutdown();
}

} // namespace mirelo
