# The YAML test-parameter records, their validation and the loader.
mirelo_add_unit_test(yaml_config_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/yaml_config_test.cpp
  LIBRARIES mirelo_test_config)

# The same tests over the YAML code compiled with assertions enabled: LLVM's
# writer asserts on a record that fails validation, and storeToFile must
# write such a record in every build type.
mirelo_add_unit_test(yaml_config_assertions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/yaml_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../llvm/yaml_parser_config.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../llvm/yaml_parser_impl.cpp
  LIBRARIES ${mirelo_llvm_support_libs} mirelo::headers mirelo_library_headers)
target_include_directories(yaml_config_assertions_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_include_directories(yaml_config_assertions_test SYSTEM PRIVATE ${LLVM_INCLUDE_DIRS})
target_compile_definitions(yaml_config_assertions_test PRIVATE ${mirelo_llvm_definitions})
target_compile_options(yaml_config_assertions_test PRIVATE -UNDEBUG)
