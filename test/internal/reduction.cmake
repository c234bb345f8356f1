# The host reduction reference: results, refusals, exceptions, registry.
mirelo_add_unit_test(reduction_reference_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reduction_reference_test.cpp
  LIBRARIES mirelo_reduction_reference mirelo::mirelo)
