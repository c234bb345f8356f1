# The elementwise kernel-instance selection and its tuning tables, called
# directly.
mirelo_add_test_program(test-elementwise-instance-selection
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elementwise_instance_selection_test.cpp
  LIBRARIES mirelo_instance_selection)
