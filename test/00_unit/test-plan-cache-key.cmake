# The plan-cache keys, checked on operation descriptors built by hand.
mirelo_add_test_program(test-plan-cache-key
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_cache_key_test.cpp
  LIBRARIES mirelo_plan_cache)
