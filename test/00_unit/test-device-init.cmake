# Handle creation and device binding. The program has a main of its own,
# which reaches its tests without a device; of the test support it takes
# only the option registration and the test-parameter code. One test starts
# the program again, through the shell, with every device hidden; the test
# that only that child runs is not registered with CTest.
find_package(Threads REQUIRED)
mirelo_add_test_program(test-device-init NO_SHARED_MAIN
  TEST_FILTER "-DeviceInitTest.CreateWithoutDeviceReturnsError"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_init_test.cpp
  LIBRARIES mirelo_test_config Threads::Threads)
