# Data types, scalar values and operator primitives of the library.
#
# The library's logger is reached through its header only: executables that
# use this layer link mirelo::mirelo themselves, so that the emulator's
# shared library can carry this layer as well.
add_library(mirelo_data_types STATIC ${CMAKE_CURRENT_LIST_DIR}/data_types.cpp)
target_link_libraries(mirelo_data_types PUBLIC mirelo_library_headers mirelo::headers)
