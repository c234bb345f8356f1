// The entry point of every Mirelo test program but the device-initialisation
// program. Before googletest runs anything it answers a help request, hands
// the test options to the library, and makes sure that there is a device and
// that the library can create a handle on it (a listing of the tests needs
// neither); the exit statuses of these early exits are part of the
// programs' interface.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "mirelo.h"
#include "nuv_runtime.h"

#include "llvm/command_line_parser.hpp"

namespace {

// Only whole, case-sensitive matches after the program name count: an
// option value such as "--help=x" is the option parser's to reject.
bool isHelpRequested(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0)
      return true;
  }
  return false;
}

// googletest's flags are googletest's; the option parser would reject them.
bool isGoogleTestFlag(const char *arg) {
  return std::strncmp(arg, "--gtest_", 8) == 0 || std::strncmp(arg, "-gtest_", 7) == 0;
}

} // namespace

int main(int argc, char **argv) {
  // A process may be started with an empty argument vector; the parsers
  // need a program name all the same.
  char fallbackProgramName[] = "mirelo-test";
  char *programName = (argc > 0 && argv[0] != nullptr) ? argv[0] : fallbackProgramName;

  if (isHelpRequested(argc, argv)) {
    mirelo::printHelp(programName);
    std::fputc('\n', stdout);
    char gtestHelpFlag[] = "--help";
    char *gtestArgv[] = {programName, gtestHelpFlag, nullptr};
    int gtestArgc = 2;
    testing::InitGoogleTest(&gtestArgc, gtestArgv);
    return 0;
  }

  std::vector<char *> mireloArgv;
  mireloArgv.push_back(programName);
  for (int i = 1; i < argc; ++i) {
    if (!isGoogleTestFlag(argv[i]))
      mireloArgv.push_back(argv[i]);
  }
  mirelo::parseOptions(static_cast<int>(mireloArgv.size()), mireloArgv.data());

  testing::InitGoogleTest(&argc, argv);
  // A listing runs no test, so it needs no device. CTest lists a program's
  // tests before it runs them; a listing refused on a machine without a
  // supported device would make them vanish from the run rather than fail
  // or show as skipped.
  if (GTEST_FLAG_GET(list_tests))
    return testing::UnitTest::GetInstance()->Run();

  int deviceCount = 0;
  nuvError_t countStatus = nuvGetDeviceCount(&deviceCount);
  if (countStatus != nuvSuccess || deviceCount < 1) {
    std::fprintf(stderr,
                 "nuvGetDeviceCount failed (%d: %s) \u2014 Device count: %d \u2014 "
                 "aborting before tests run.\n",
                 static_cast<int>(countStatus), nuvGetErrorString(countStatus),
                 deviceCount);
    return 1;
  }

  mireloHandle_t handle = nullptr;
  mireloStatus_t createStatus = mireloCreate(&handle);
  if (createStatus == MIRELO_STATUS_ARCH_MISMATCH) {
    int deviceId = 0;
    nuvDeviceProp_tR0600 props;
    std::memset(&props, 0, sizeof(props));
    // Only for the message: a failure here leaves the cleared values.
    (void)nuvGetDevice(&deviceId);
    (void)nuvGetDevicePropertiesR0600(&props, deviceId);
    std::fprintf(stderr,
                 "Cannot proceed: unsupported host device detected: device %d, %.*s, "
                 "warp size %d (%s). Skipping tests.\n",
                 deviceId, static_cast<int>(sizeof(props.archName)), props.archName,
                 props.warpSize,
                 mireloGetErrorString(MIRELO_STATUS_ARCH_MISMATCH));
    return 0;
  }
  if (createStatus != MIRELO_STATUS_SUCCESS) {
    std::fprintf(stderr, "mireloCreate failed (%s) \u2014 aborting before tests run.\n",
                 mireloGetErrorString(createStatus));
    return 1;
  }
  (void)mireloDestroy(handle);

  return testing::UnitTest::GetInstance()->Run();
}
