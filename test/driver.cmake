# The shared test support.
#
# mirelo_test_config: the test options (registration, parsing, hand-over to
#   the library) and the YAML test-parameter records with their loader. The
#   device-initialisation program links only this.
# mirelo_test_buffers: the device/host buffer helpers and the API test
#   helpers (api_test_helpers.hpp: the scoped environment variable, the
#   library-object owner and the device buffer, the last two header-only).
# mirelo_test_main: the shared main on top of both; every other test program
#   links it.

llvm_map_components_to_libnames(mirelo_llvm_support_libs support)
separate_arguments(mirelo_llvm_definitions NATIVE_COMMAND "${LLVM_DEFINITIONS}")

add_library(mirelo_test_config STATIC
  ${CMAKE_CURRENT_LIST_DIR}/llvm/command_line_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/llvm/yaml_parser_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/llvm/yaml_parser_impl.cpp)
target_include_directories(mirelo_test_config PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(mirelo_test_config SYSTEM PUBLIC ${LLVM_INCLUDE_DIRS})
target_compile_definitions(mirelo_test_config PUBLIC ${mirelo_llvm_definitions})
target_link_libraries(mirelo_test_config PUBLIC ${mirelo_llvm_support_libs} mirelo::mirelo)
# The files spell the library's absent-tensor data type; its constant lives
# in the library's internal data-types header.
target_link_libraries(mirelo_test_config PRIVATE mirelo_library_headers)
# The options register themselves in a static initialiser. A program with a
# main of its own references nothing in that object, so the linker is asked
# for a symbol of it; otherwise the registration would be dropped.
target_link_options(mirelo_test_config INTERFACE
  "LINKER:--undefined=mireloTestOptionsAnchor")

add_library(mirelo_test_buffers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nuv_resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scoped_environment_variable.cpp)
target_include_directories(mirelo_test_buffers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(mirelo_test_buffers PUBLIC nuv::runtime mirelo::headers)

add_library(mirelo_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/mirelo_gtest_main.cpp)
target_link_libraries(mirelo_test_main PUBLIC
  mirelo_test_config mirelo_test_buffers nuv::runtime mirelo::mirelo GTest::gtest)
