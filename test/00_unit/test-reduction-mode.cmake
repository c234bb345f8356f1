# The output modes of the host reduction reference, which the program carries
# compiled in together with the data types, the elementwise reference and
# instance selection, and the tuning tables.
mirelo_add_test_program(test-reduction-mode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reduction_mode_test.cpp
  LIBRARIES mirelo_reduction_reference mirelo_elementwise_reference
            mirelo_instance_selection mirelo_data_types)
