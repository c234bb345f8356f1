# The loader of the YAML test-parameter files, whose texts come from outside
# the process, with LLVM's YAML reader and writer that it drives. The records
# and their YAML declarations need only the library's public types, so clang
# compiles them without the kernel framework's half type.
# LLVM's package configuration probes its dependencies with C test programs;
# they are compiled by the C compiler beside the project's clang++.
if(NOT CMAKE_C_COMPILER)
  string(REPLACE "clang++" "clang" CMAKE_C_COMPILER "${CMAKE_CXX_COMPILER}")
endif()
enable_language(C)
find_package(LLVM 14 REQUIRED CONFIG)
llvm_map_components_to_libnames(MIRELO_YAML_CONFIG_LLVM_LIBS support)
separate_arguments(MIRELO_YAML_CONFIG_LLVM_DEFINITIONS NATIVE_COMMAND "${LLVM_DEFINITIONS}")

set(MIRELO_YAML_CONFIG_ROOT ${CMAKE_CURRENT_LIST_DIR}/../..)
add_executable(yaml_config_fuzzer
  ${CMAKE_CURRENT_LIST_DIR}/../yaml_config_fuzzer.cpp
  ${MIRELO_YAML_CONFIG_ROOT}/test/llvm/yaml_parser_config.cpp
  ${MIRELO_YAML_CONFIG_ROOT}/test/llvm/yaml_parser_impl.cpp)
target_include_directories(yaml_config_fuzzer PRIVATE
  ${MIRELO_YAML_CONFIG_ROOT}/test
  ${MIRELO_YAML_CONFIG_ROOT}/library/src/include
  ${MIRELO_YAML_CONFIG_ROOT}/emulator/mirelo/include)
target_include_directories(yaml_config_fuzzer SYSTEM PRIVATE ${LLVM_INCLUDE_DIRS})
target_compile_definitions(yaml_config_fuzzer PRIVATE
  ${MIRELO_YAML_CONFIG_LLVM_DEFINITIONS}
  MIRELO_YAML_CONFIG_DICTIONARY="${CMAKE_CURRENT_LIST_DIR}/../dict/yaml.dict")
target_link_libraries(yaml_config_fuzzer PRIVATE ${MIRELO_YAML_CONFIG_LLVM_LIBS})
