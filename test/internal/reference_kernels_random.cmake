# The host reference kernels on random shapes, strides and operators,
# compared bit for bit with element-by-element walks. One source per kernel
# keeps each translation unit's instantiations few.
mirelo_add_unit_test(reference_kernels_random_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reference_permutation_random_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reference_reduce_random_test.cpp
  LIBRARIES mirelo_reduction_reference mirelo_elementwise_reference)
