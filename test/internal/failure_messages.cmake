# What the tests' failure messages say: the names printed for the library's
# enumerations, and the first mismatch of an element-by-element comparison.
mirelo_add_unit_test(failure_messages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/same_elements_test.cpp
  LIBRARIES mirelo_test_buffers)
