# The plan cache's recency order: the library's priority queue, compiled in,
# and the eviction of a handle's full plan cache, seen through its files.
mirelo_add_test_program(test-plan-cache-lru
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_cache_lru_test.cpp
  LIBRARIES mirelo_plan_cache)
