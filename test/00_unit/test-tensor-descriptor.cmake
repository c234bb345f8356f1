# The argument rules of tensor-descriptor creation.
mirelo_add_test_program(test-tensor-descriptor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensor_descriptor_test.cpp)
