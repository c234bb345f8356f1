# Checks the committed tuning-table rows and the compiled selection.
mirelo_add_unit_test(tuning_tables_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tuning_tables_check_test.cpp
  LIBRARIES mirelo_instance_selection mirelo_data_types mirelo::mirelo)
