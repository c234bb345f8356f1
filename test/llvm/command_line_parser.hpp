// The test options of the Mirelo test programs: their registration with
// LLVM's command-line library, parsing, and the hand-over of their values to
// the library's options singleton.
#ifndef MIRELO_TEST_COMMAND_LINE_PARSER_HPP
#define MIRELO_TEST_COMMAND_LINE_PARSER_HPP

namespace mirelo {

/// Parses \p argv (the program name first) and hands every option value to
/// mirelo::MireloOptions. A rejected command line ends the process with
/// status 1 and the "version" option ends it with status 0, both from inside
/// the command-line library.
void parseOptions(int argc, char **argv);

/// Prints the categorized option help on standard output and flushes it.
void printHelp(char *programName);

/// Flushes LLVM's two output streams, then shuts LLVM's statics down.
void llvmShutdown();

} // namespace mirelo

#endif // MIRELO_TEST_COMMAND_LINE_PARSER_HPP
