# How CTest counts a case: run by CTest itself on a probe whose cases pass,
# skip and fail while printing what another outcome would print.
add_executable(ctest_outcome_probe ${CMAKE_CURRENT_LIST_DIR}/ctest_outcome_probe.cpp)
target_link_libraries(ctest_outcome_probe PRIVATE mirelo_test_main)
target_compile_definitions(ctest_outcome_probe PRIVATE
  MIRELO_GTEST_SKIP_STATUS=${MIRELO_GTEST_SKIP_STATUS})

# One entry that CTest runs directly: the check of the launcher must not run
# through the launcher.
mirelo_add_unit_test(ctest_outcome_test WHOLE_PROGRAM
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ctest_outcome_test.cpp)
target_compile_definitions(ctest_outcome_test PRIVATE
  MIRELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MIRELO_BINARY_DIR="${PROJECT_BINARY_DIR}"
  OUTCOME_PROBE="$<TARGET_FILE:ctest_outcome_probe>"
  OUTCOME_SCRATCH_PROJECT="${CMAKE_CURRENT_LIST_DIR}/ctest_outcome"
  CMAKE_COMMAND_PATH="${CMAKE_COMMAND}"
  CTEST_COMMAND_PATH="${CMAKE_CTEST_COMMAND}"
  CMAKE_GENERATOR_NAME="${CMAKE_GENERATOR}"
  CMAKE_MAKE_PROGRAM_PATH="${CMAKE_MAKE_PROGRAM}")
target_include_directories(ctest_outcome_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
add_dependencies(ctest_outcome_test ctest_outcome_probe)
