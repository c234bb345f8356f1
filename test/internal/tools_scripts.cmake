# The command lines of the repository's scripts, run against stand-in tools.
mirelo_add_unit_test(tools_scripts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_scripts_test.cpp)
target_include_directories(tools_scripts_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(tools_scripts_test PRIVATE MIRELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
