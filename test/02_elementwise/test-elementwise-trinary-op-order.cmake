# The order in which the elementwise trinary operation applies its two binary
# operators, checked exactly against a host computation.
mirelo_add_test_program(test-elementwise-trinary-op-order
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elementwise_trinary_op_order_test.cpp)
