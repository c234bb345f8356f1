# A bilinear contraction over NaN-padded tensors with large leading strides,
# under two plan algorithms, compared with a host computation.
mirelo_add_test_program(test-contraction-padded-strides
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contraction_padded_strides_test.cpp)
