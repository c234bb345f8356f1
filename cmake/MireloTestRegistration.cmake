# How a googletest program's cases become CTest entries.

include(GoogleTest)

# The launcher that turns a case's outcome into an exit status CTest reads:
# 0 passed, 77 skipped, anything else failed (see the script's header).
set(MIRELO_GTEST_CASE_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/gtest_case_launcher"
    CACHE INTERNAL "Runs one googletest case for CTest")
# The launcher's own status for a skip, fixed in the script.
set(MIRELO_GTEST_SKIP_STATUS 77 CACHE INTERNAL "The launcher's exit status for a skip")
set(MIRELO_CTEST_SKIP_BY_STATUS "${CMAKE_CURRENT_LIST_DIR}/MireloCTestSkipByStatus.cmake"
    CACHE INTERNAL "Keeps googletest's output pattern from deciding skips")

# mirelo_discover_gtest_cases(<target> <label> <gtest-filter> [STARTUP_SKIP])
#
# Registers each case of <target> as one CTest entry named
# "<target>.<suite>.<case>", so that `ctest -R <target>` selects a program
# and two programs built from one source never share a name. A
# parameterised case is named after the suite's name generator (or its
# index), never after the parameter's bytes.
#
# An entry is Skipped only when the program skipped the case: googletest's
# report says so, or, for STARTUP_SKIP programs (those on the shared main),
# the main declined the device before any test started. This is decided by
# the exit status through the launcher and never by matching the output: a
# failing case may quote a skip line, its own or a child program's, and must
# still count as failed.
function(mirelo_discover_gtest_cases target label filter)
  cmake_parse_arguments(ARG "STARTUP_SKIP" "" "" ${ARGN})
  if(filter STREQUAL "")
    set(filter "*")
  endif()
  set(launcher "${MIRELO_GTEST_CASE_LAUNCHER}")
  if(ARG_STARTUP_SKIP)
    list(APPEND launcher --startup-skip)
  endif()
  # The wrapper must be in place before the first case is registered.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT MIRELO_CTEST_SKIP_BY_STATUS IN_LIST includes)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${MIRELO_CTEST_SKIP_BY_STATUS}")
  endif()
  # gtest_discover_tests runs both the listing and every case through the
  # target's emulator; CMake has no other per-test launcher before 3.29.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${target}."
                       TEST_FILTER "${filter}"
                       NO_PRETTY_VALUES
                       PROPERTIES LABELS ${label}
                         SKIP_RETURN_CODE ${MIRELO_GTEST_SKIP_STATUS})
endfunction()

# mirelo_add_whole_program_test(<target> <label>)
#
# Registers <target> as a single CTest entry named <target> that runs every
# case of the program itself, with no launcher and no output pattern: CTest
# reads the program's own exit status, so any failed case fails the entry. A
# skipped case counts as passed here, so a program registered this way must
# not skip. This is how the check of the launcher and of the skip-pattern
# wrapper is registered: were it run through the launcher, a launcher that
# passed every status on as 0 would hide its own check's failure along with
# every other.
function(mirelo_add_whole_program_test target label)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS ${label})
endfunction()
