# The Mirelo library emulator: shared library libmirelo.so.0 on the CPU,
# over the nuv runtime emulator.

# Static layers of the project's library code that the emulator computes
# with. They are built with position-independent code and default
# visibility; the export map below keeps their symbols inside libmirelo, so
# they never clash with the copies that test programs carry.
set(MIRELO_EMULATOR_LIBRARY_LAYERS)

set(MIRELO_EMULATOR_SRC ${CMAKE_CURRENT_LIST_DIR}/src)

# The per-handle plan cache and its file format: a layer of its own, so that
# the emulator's unit tests can drive the cache directly. The reading and
# replacing of whole files serves the kernel-cache file as well.
add_library(mirelo_emulator_plan_cache STATIC
  ${MIRELO_EMULATOR_SRC}/plan_cache.cpp
  ${MIRELO_EMULATOR_SRC}/plan_cache_file.cpp
  ${MIRELO_EMULATOR_SRC}/whole_file.cpp)
target_include_directories(mirelo_emulator_plan_cache PUBLIC ${MIRELO_EMULATOR_SRC})
target_link_libraries(mirelo_emulator_plan_cache PUBLIC mirelo_library_headers)
list(APPEND MIRELO_EMULATOR_LIBRARY_LAYERS mirelo_emulator_plan_cache)

add_library(mirelo SHARED
  ${MIRELO_EMULATOR_SRC}/ab_comparison.cpp
  ${MIRELO_EMULATOR_SRC}/argument_checks.cpp
  ${MIRELO_EMULATOR_SRC}/backend.cpp
  ${MIRELO_EMULATOR_SRC}/execute.cpp
  ${MIRELO_EMULATOR_SRC}/handle.cpp
  ${MIRELO_EMULATOR_SRC}/kernel_cache.cpp
  ${MIRELO_EMULATOR_SRC}/kernel_cache_file.cpp
  ${MIRELO_EMULATOR_SRC}/kernels.cpp
  ${MIRELO_EMULATOR_SRC}/log_dispatch.cpp
  ${MIRELO_EMULATOR_SRC}/logger.cpp
  ${MIRELO_EMULATOR_SRC}/operation_attributes.cpp
  ${MIRELO_EMULATOR_SRC}/operation_descriptor.cpp
  ${MIRELO_EMULATOR_SRC}/options.cpp
  ${MIRELO_EMULATOR_SRC}/plan.cpp
  ${MIRELO_EMULATOR_SRC}/plan_cache_api.cpp
  ${MIRELO_EMULATOR_SRC}/problem.cpp
  ${MIRELO_EMULATOR_SRC}/status.cpp
  ${MIRELO_EMULATOR_SRC}/tensor_descriptor.cpp)
target_include_directories(mirelo PRIVATE ${MIRELO_EMULATOR_SRC})
target_link_libraries(mirelo
  PUBLIC mirelo_headers nuv
  PRIVATE mirelo_library_headers ${MIRELO_EMULATOR_LIBRARY_LAYERS})

# The export map lists every function that mirelo.h declares with
# MIRELO_API, plus the two classes; everything else is local. It is
# generated so that a call added to the header is exported without a
# second list to keep in step.
set(MIRELO_PUBLIC_HEADER ${CMAKE_CURRENT_LIST_DIR}/include/mirelo.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIRELO_PUBLIC_HEADER})
file(READ ${MIRELO_PUBLIC_HEADER} MIRELO_HEADER_TEXT)
string(REGEX MATCHALL "\nMIRELO_API [^(;]*[A-Za-z0-9_]+\\(" MIRELO_API_DECLARATIONS
       "${MIRELO_HEADER_TEXT}")
set(MIRELO_EXPORTED_FUNCTIONS "")
foreach(declaration IN LISTS MIRELO_API_DECLARATIONS)
  string(REGEX MATCH "([A-Za-z0-9_]+)\\($" _ "${declaration}")
  string(APPEND MIRELO_EXPORTED_FUNCTIONS "    ${CMAKE_MATCH_1};\n")
endforeach()
if(MIRELO_EXPORTED_FUNCTIONS STREQUAL "")
  message(FATAL_ERROR "No MIRELO_API declaration found in ${MIRELO_PUBLIC_HEADER}")
endif()
set(MIRELO_EXPORT_MAP ${CMAKE_CURRENT_BINARY_DIR}/mirelo.map)
file(CONFIGURE OUTPUT ${MIRELO_EXPORT_MAP} CONTENT [[
MIRELO_0 {
  global:
@MIRELO_EXPORTED_FUNCTIONS@    extern "C++" {
      mirelo::MireloOptions::*;
      mirelo::Logger::*;
    };
  local:
    *;
};
]] @ONLY)

set_target_properties(mirelo PROPERTIES
  OUTPUT_NAME mirelo
  SOVERSION 0
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${MIRELO_EXPORT_MAP})
# -Bsymbolic: the library's own calls bind to its own definitions, never to
# a same-named function of the program that loads it.
target_link_options(mirelo PRIVATE
  -Wl,--version-script=${MIRELO_EXPORT_MAP} -Wl,-Bsymbolic -Wl,--no-undefined)
add_library(mirelo::mirelo ALIAS mirelo)
