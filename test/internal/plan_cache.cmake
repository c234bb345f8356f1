# Tests of the plan cache's keys, recency queue and environment switch.
mirelo_add_unit_test(plan_cache_key_values_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_cache_key_values_test.cpp
  LIBRARIES mirelo_plan_cache)
mirelo_add_unit_test(priority_queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/priority_queue_test.cpp
  LIBRARIES mirelo_plan_cache)
mirelo_add_unit_test(environment_switch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment_switch_test.cpp
  LIBRARIES mirelo_plan_cache mirelo_test_buffers)
