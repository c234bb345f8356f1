# The shared main's paths, checked by running a program built on it.
add_executable(driver_probe_program ${CMAKE_CURRENT_LIST_DIR}/driver_probe_program.cpp)
target_link_libraries(driver_probe_program PRIVATE mirelo_test_main)

mirelo_add_unit_test(driver_main_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_main_test.cpp)
target_compile_definitions(driver_main_test PRIVATE
  DRIVER_PROBE_PROGRAM="$<TARGET_FILE:driver_probe_program>")
add_dependencies(driver_main_test driver_probe_program)
target_include_directories(driver_main_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
