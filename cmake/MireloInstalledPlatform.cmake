# Targets for an installed Mirelo library and nuv runtime, in place of the
# emulator. Point MIRELO_ROOT and NUV_ROOT at the installations.
set(MIRELO_ROOT "" CACHE PATH "Installation prefix of the Mirelo library")
set(NUV_ROOT "" CACHE PATH "Installation prefix of the nuv runtime")

find_path(MIRELO_INCLUDE_DIR mirelo.h HINTS ${MIRELO_ROOT}/include REQUIRED)
find_library(MIRELO_LIBRARY NAMES libmirelo.so.0 mirelo HINTS ${MIRELO_ROOT}/lib REQUIRED)
find_path(NUV_INCLUDE_DIR nuv_runtime.h HINTS ${NUV_ROOT}/include REQUIRED)
find_library(NUV_LIBRARY NAMES nuv HINTS ${NUV_ROOT}/lib REQUIRED)

add_library(nuv::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(nuv::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${NUV_INCLUDE_DIR})
add_library(nuv::runtime SHARED IMPORTED GLOBAL)
set_target_properties(nuv::runtime PROPERTIES
  IMPORTED_LOCATION ${NUV_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${NUV_INCLUDE_DIR})

add_library(mirelo::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(mirelo::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${MIRELO_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES nuv::headers)
add_library(mirelo::mirelo SHARED IMPORTED GLOBAL)
set_target_properties(mirelo::mirelo PROPERTIES
  IMPORTED_LOCATION ${MIRELO_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MIRELO_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES nuv::runtime)
