# The API test helpers of the test support.
mirelo_add_unit_test(scoped_environment_variable_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scoped_environment_variable_test.cpp
  LIBRARIES mirelo_test_buffers)

mirelo_add_unit_test(api_objects_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_objects_test.cpp
  LIBRARIES mirelo_test_buffers)
