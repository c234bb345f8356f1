# Hash codes of the elementwise kernel-instance parameter records.
mirelo_add_unit_test(instance_params_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_params_test.cpp
  LIBRARIES mirelo_library_headers)
