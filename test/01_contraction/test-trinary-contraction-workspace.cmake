# A trinary contraction whose workspace is filled with NaN before each of two
# runs, compared exactly with a host computation.
mirelo_add_test_program(test-trinary-contraction-workspace
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trinary_contraction_workspace_test.cpp)
