# Targets for an installed Mirelo library and nuv runtime, in place of the
# emulator. Point MIRELO_ROOT and NUV_ROOT at the installations.
set(MIRELO_ROOT "" CACHE PATH "Installation prefix of the Mirelo library")
set(NUV_ROOT "" CACHE PATH "Installation prefix of the nuv runtime")

find_path(MIRELO_INCLUDE_DIR mirelo.h HINTS ${MIRELO_ROOT}/include)
find_library(MIRELO_LIBRARY NAMES libmirelo.so.0 mirelo HINTS ${MIRELO_ROOT}/lib)
find_path(NUV_INCLUDE_DIR nuv_runtime.h HINTS ${NUV_ROOT}/include)
find_library(NUV_LIBRARY NAMES nuv HINTS ${NUV_ROOT}/lib)

# Say which installation is missing and which variable points at it, rather
# than only which file was not found.
function(mirelo_require_installed_file variable what root_variable)
  if(NOT ${variable})
    if("${${root_variable}}" STREQUAL "")
      set(searched "${root_variable} is not set, and the default search paths hold none")
    else()
      set(searched "none under ${root_variable}=${${root_variable}}")
    endif()
    message(FATAL_ERROR
      "MIRELO_USE_EMULATOR=OFF builds against an installed Mirelo library and nuv "
      "runtime, but ${what} was not found (${searched}). Set ${root_variable} to "
      "the installation prefix (-D${root_variable}=/path), or configure with "
      "-DMIRELO_USE_EMULATOR=ON to build the host emulator instead.")
  endif()
endfunction()
mirelo_require_installed_file(MIRELO_INCLUDE_DIR "the Mirelo header mirelo.h" MIRELO_ROOT)
mirelo_require_installed_file(MIRELO_LIBRARY "the Mirelo library libmirelo.so.0" MIRELO_ROOT)
mirelo_require_installed_file(NUV_INCLUDE_DIR "the nuv runtime header nuv_runtime.h" NUV_ROOT)
mirelo_require_installed_file(NUV_LIBRARY "the nuv runtime library libnuv" NUV_ROOT)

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
