# The host reduction reference over 2^24 floats, beside a memcpy baseline.
mirelo_add_benchmark(reduction_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reduction_bench.cpp
  LIBRARIES mirelo_reduction_reference mirelo::mirelo)
