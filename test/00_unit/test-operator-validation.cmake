# Which operators each operation creator accepts in which slot.
mirelo_add_test_program(test-operator-validation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/operator_validation_test.cpp)
