# The device and host buffer helpers of the test support.
mirelo_add_unit_test(driver_buffers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_buffers_test.cpp
  LIBRARIES mirelo_test_buffers)
