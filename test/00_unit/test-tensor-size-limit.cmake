# The size limits of plan creation, probed with descriptors and plans only.
mirelo_add_test_program(test-tensor-size-limit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensor_size_limit_test.cpp)
