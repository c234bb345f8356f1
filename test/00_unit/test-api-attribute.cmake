# The attribute calls: operation-descriptor, plan-preference and plan
# attributes, their sizes, argument checks and defaults.
mirelo_add_test_program(test-api-attribute
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_attribute_test.cpp)
