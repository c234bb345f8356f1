# Helpers that declare the suite's programs in one uniform way.

include(MireloTestRegistration)

# mirelo_use_test_printers(<target>)
#
# What every googletest program of the suite shares: its sources see
# test/mirelo_printers.hpp ahead of their own text, so that every comparison
# of a status, operator or data type prints names. googletest's printer is a
# template; a source that instantiated it without the overloads would print
# numbers, and the linker keeps only one of the two instantiations, so no
# source is left to include it.
function(mirelo_use_test_printers target)
  target_compile_options(${target} PRIVATE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/test/mirelo_printers.hpp")
endfunction()

# mirelo_register_gtest_cases(<target> <label> <gtest-filter> [STARTUP_SKIP])
#
# A program's sources get the shared printers and its cases are registered
# with CTest (see mirelo_discover_gtest_cases).
function(mirelo_register_gtest_cases target label filter)
  mirelo_use_test_printers(${target})
  mirelo_discover_gtest_cases(${target} ${label} "${filter}" ${ARGN})
endfunction()

# mirelo_add_test_program(<name> SOURCES <src>... [LIBRARIES <lib>...]
#                         [NO_SHARED_MAIN])
#
# A deliverable test program: its own test source on top of the shared test
# support (`main`, options, buffers), linked against the Mirelo library and
# the nuv runtime. Every googletest case is registered with CTest, but for
# those TEST_FILTER leaves out (cases that only the program's own child
# process runs).
function(mirelo_add_test_program name)
  cmake_parse_arguments(ARG "NO_SHARED_MAIN" "TEST_FILTER" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set(startup_skip "")
  if(NOT ARG_NO_SHARED_MAIN)
    target_link_libraries(${name} PRIVATE mirelo_test_main)
    set(startup_skip STARTUP_SKIP)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} mirelo::mirelo nuv::runtime
                        GTest::gtest)
  mirelo_register_gtest_cases(${name} program "${ARG_TEST_FILTER}" ${startup_skip})
endfunction()

# mirelo_add_unit_test(<name> SOURCES <src>... [LIBRARIES <lib>...]
#                      [TEST_FILTER <gtest-filter> | WHOLE_PROGRAM])
#
# A test of the project's own code (library code, emulator, test support)
# with googletest's stock main. Library code logs through the Mirelo library,
# so the library and runtime always come after the given libraries.
# TEST_FILTER limits which cases CTest registers, for cases that only a
# test's own child process runs. WHOLE_PROGRAM registers the program as one
# entry instead (see mirelo_add_whole_program_test), for the test of how
# entries are registered, which must not depend on what it checks.
function(mirelo_add_unit_test name)
  cmake_parse_arguments(ARG "WHOLE_PROGRAM" "TEST_FILTER" "SOURCES;LIBRARIES" ${ARGN})
  if(ARG_WHOLE_PROGRAM AND DEFINED ARG_TEST_FILTER)
    message(FATAL_ERROR "mirelo_add_unit_test(${name}): WHOLE_PROGRAM runs every case; "
                        "it takes no TEST_FILTER")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} mirelo::mirelo nuv::runtime
                        GTest::gtest_main)
  if(ARG_WHOLE_PROGRAM)
    mirelo_use_test_printers(${name})
    mirelo_add_whole_program_test(${name} unit)
  else()
    mirelo_register_gtest_cases(${name} unit "${ARG_TEST_FILTER}")
  endif()
endfunction()

# mirelo_add_benchmark(<name> SOURCES <src>... [LIBRARIES <lib>...])
#
# A Google Benchmark program. Benchmarks measure; they are not tests and
# CTest does not run them.
function(mirelo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT MIRELO_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark)
endfunction()
