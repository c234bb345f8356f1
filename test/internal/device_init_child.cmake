# test-device-init starts itself again through the shell; this runs it from
# a directory whose path the shell would misread, and under googletest's
# sharding variables.
mirelo_add_unit_test(device_init_child_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_init_child_test.cpp)
target_compile_definitions(device_init_child_test PRIVATE
  DEVICE_INIT_PROGRAM="$<TARGET_FILE:test-device-init>")
add_dependencies(device_init_child_test test-device-init)
