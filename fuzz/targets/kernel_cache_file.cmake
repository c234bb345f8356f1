# The emulator's reader of kernel-cache files, which come from outside the
# process. It uses the standard library and POSIX only, so clang compiles it
# with the emulator's whole-file reader alone.
set(MIRELO_KERNEL_CACHE_FILE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../emulator/mirelo/src)
add_executable(kernel_cache_file_fuzzer
  ${CMAKE_CURRENT_LIST_DIR}/../kernel_cache_file_fuzzer.cpp
  ${MIRELO_KERNEL_CACHE_FILE_SOURCES}/kernel_cache_file.cpp
  ${MIRELO_KERNEL_CACHE_FILE_SOURCES}/whole_file.cpp)
target_include_directories(kernel_cache_file_fuzzer PRIVATE ${MIRELO_KERNEL_CACHE_FILE_SOURCES})
target_compile_options(kernel_cache_file_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(kernel_cache_file_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
