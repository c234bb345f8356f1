mirelo_add_benchmark(contraction_engine_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contraction_engine_bench.cpp
  LIBRARIES mirelo::mirelo nuv::runtime)
