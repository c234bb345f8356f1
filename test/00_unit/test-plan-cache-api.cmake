# The plan-cache calls' argument checks and the switched-off cache.
mirelo_add_test_program(test-plan-cache-api
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_cache_api_test.cpp)
