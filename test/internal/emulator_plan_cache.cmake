# Unit tests of the emulator's plan cache, driven directly and through the
# library's plan-cache calls.
if(NOT MIRELO_USE_EMULATOR)
  return()
endif()

find_package(Threads REQUIRED)

mirelo_add_unit_test(emulator_plan_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_plan_cache_test.cpp
  LIBRARIES mirelo_emulator_plan_cache mirelo_test_buffers Threads::Threads)
