mirelo_add_benchmark(elementwise_permute_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elementwise_permute_bench.cpp
  LIBRARIES mirelo_elementwise_reference mirelo::mirelo)
