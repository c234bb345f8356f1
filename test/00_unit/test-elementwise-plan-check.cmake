# The ranks at which elementwise plans are created or refused, and the
# workspace estimate's agreement with plan creation. The fixture pins the
# backend through the scoped environment variable of the test support.
mirelo_add_test_program(test-elementwise-plan-check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elementwise_plan_check_test.cpp)
