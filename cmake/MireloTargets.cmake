# Helpers that declare the suite's programs in one uniform way.

# mirelo_add_test_program(<name> SOURCES <src>... [LIBRARIES <lib>...]
#                         [NO_SHARED_MAIN])
#
# A deliverable test program: its own test source on top of the shared test
# support (`main`, options, buffers), linked against the Mirelo library and
# the nuv runtime. Every googletest case is registered with CTest.
function(mirelo_add_test_program name)
  cmake_parse_arguments(ARG "NO_SHARED_MAIN" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_NO_SHARED_MAIN)
    target_link_libraries(${name} PRIVATE mirelo_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} mirelo::mirelo nuv::runtime
                        GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS program)
endfunction()

# mirelo_add_unit_test(<name> SOURCES <src>... [LIBRARIES <lib>...]
#                      [TEST_FILTER <gtest-filter>])
#
# A test of the project's own code (library code, emulator, test support)
# with googletest's stock main. Library code logs through the Mirelo library,
# so the library and runtime always come after the given libraries.
# TEST_FILTER limits which cases CTest registers, for cases that only a
# test's own child process runs.
function(mirelo_add_unit_test name)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_TEST_FILTER)
    set(ARG_TEST_FILTER "*")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} mirelo::mirelo nuv::runtime
                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_FILTER ${ARG_TEST_FILTER}
                       PROPERTIES LABELS unit)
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
