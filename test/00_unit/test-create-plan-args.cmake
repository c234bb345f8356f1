# The null-argument refusals of plan creation, workspace estimation and
# plan-preference creation, and a failed plan creation that leaves the
# caller's plan alone. The fixture pins the backend through the scoped
# environment variable of the test support.
mirelo_add_test_program(test-create-plan-args
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/create_plan_args_test.cpp)
