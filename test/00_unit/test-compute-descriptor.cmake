# Which compute descriptors each operation creator accepts, refuses as not
# supported or refuses as invalid.
mirelo_add_test_program(test-compute-descriptor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compute_descriptor_test.cpp)
