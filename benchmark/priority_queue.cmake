# The plan cache's recency queue against standard-library baselines.
mirelo_add_benchmark(priority_queue_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/priority_queue_bench.cpp
  LIBRARIES mirelo_plan_cache)
