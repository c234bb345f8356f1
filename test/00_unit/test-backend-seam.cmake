# Backend selection, fallback, A/B runs, caller streams, the kernel-cache
# calls and device binding of plans, seen through the library's statuses,
# results and log lines.
mirelo_add_test_program(test-backend-seam
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_seam_test.cpp)
