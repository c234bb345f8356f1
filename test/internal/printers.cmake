# The names the tests print for the library's enumerations.
mirelo_add_unit_test(printers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printers_test.cpp)
