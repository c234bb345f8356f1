# The emulator's own choices where the library's argument contract leaves
# one: the size rule for plans on its exact edges, for every kind and every
# way a tensor reaches the limit, and the operation-descriptor attributes
# the attribute program does not reach. They test the emulator itself, so
# they exist only when it is built.
if(NOT MIRELO_USE_EMULATOR)
  return()
endif()

mirelo_add_unit_test(emulator_size_rule_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_size_rule_test.cpp
  LIBRARIES mirelo::mirelo)

mirelo_add_unit_test(emulator_attribute_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_attribute_test.cpp
  LIBRARIES mirelo::mirelo)
