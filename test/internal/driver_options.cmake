# Registration of the test options in a program without the shared main.
mirelo_add_unit_test(driver_options_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_options_test.cpp
  LIBRARIES mirelo_test_config)
