mirelo_add_unit_test(elementwise_reference_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elementwise_reference_test.cpp
  LIBRARIES mirelo_elementwise_reference mirelo::mirelo)
