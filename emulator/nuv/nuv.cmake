# The nuv GPU runtime emulator: shared library libnuv over host memory.

# Device visibility parsing, also linked into the emulator's unit tests.
add_library(nuv_emulator_visibility STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/device_visibility.cpp)
target_include_directories(nuv_emulator_visibility PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
set_target_properties(nuv_emulator_visibility PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(nuv SHARED
  ${CMAKE_CURRENT_LIST_DIR}/src/runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/runtime_state.cpp)
target_link_libraries(nuv PUBLIC nuv_headers PRIVATE nuv_emulator_visibility)
target_include_directories(nuv PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
# Only the nuv* interface leaves the library; its own calls bind inside it.
set(NUV_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/src/nuv.map)
set_target_properties(nuv PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${NUV_EXPORT_MAP})
target_link_options(nuv PRIVATE
  -Wl,--version-script=${NUV_EXPORT_MAP} -Wl,-Bsymbolic -Wl,--no-undefined)
add_library(nuv::runtime ALIAS nuv)
