# Complex contractions whose alpha and beta lie at addresses aligned to one
# component only.
mirelo_add_test_program(test-scalar-alignment
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scalar_alignment_test.cpp)
