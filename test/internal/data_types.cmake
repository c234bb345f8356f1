# Data types, scalars, mode utilities, the combining hash, the element
# operators and the kernel framework's interfaces and element types.
mirelo_add_unit_test(data_types_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/data_types_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/element_types_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hash_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/util_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_base_test.cpp
  LIBRARIES mirelo_data_types mirelo::mirelo)
