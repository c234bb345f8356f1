# Unit tests of the host emulator of the nuv runtime and the Mirelo library.
# They test the emulator itself, so they exist only when it is built.
if(NOT MIRELO_USE_EMULATOR)
  return()
endif()

find_package(Threads REQUIRED)

mirelo_add_unit_test(emulator_nuv_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_nuv_test.cpp
  LIBRARIES nuv::runtime nuv_emulator_visibility Threads::Threads)

# The *Child suites run only inside the child processes their parent tests
# start.
mirelo_add_unit_test(emulator_mirelo_test
  TEST_FILTER "-*Child.*"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_mirelo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emulator_logger_test.cpp
  LIBRARIES mirelo::mirelo nuv::runtime mirelo_library_headers mirelo_test_buffers
            Threads::Threads
            ${CMAKE_DL_LIBS})
# The handle record, to check which device a handle belongs to.
target_include_directories(emulator_mirelo_test PRIVATE
  ${PROJECT_SOURCE_DIR}/emulator/mirelo/src)

# The operations engine, through the public interface only.
mirelo_add_unit_test(emulator_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_engine_test.cpp
  LIBRARIES mirelo::mirelo nuv::runtime mirelo_test_buffers)
