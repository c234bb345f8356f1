# The emulator's backends (selection, fallback, A/B runs, streams) and its
# kernel cache, through the public interface.
if(NOT MIRELO_USE_EMULATOR)
  return()
endif()

mirelo_add_unit_test(emulator_backend_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_backend_test.cpp
  LIBRARIES mirelo_test_buffers)

mirelo_add_unit_test(emulator_kernel_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_kernel_cache_test.cpp
  LIBRARIES mirelo_test_buffers)
# The file layout's size bound.
target_include_directories(emulator_kernel_cache_test PRIVATE
  ${PROJECT_SOURCE_DIR}/emulator/mirelo/src)
