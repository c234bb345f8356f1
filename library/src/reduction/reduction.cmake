# Host reference of the reductions: the entry point, the solutions with their
# registry, and the reference-reduce kernel family.
#
# The 336 kernel instantiations are compiled in twenty sources, one per
# element-type triple and group of ranks, so that no translation unit grows
# beyond a few seconds of compiling.
#
# The library's options object is reached through its header only:
# executables that use this layer link mirelo::mirelo themselves.
find_package(Threads REQUIRED)

set(MIRELO_REDUCTION_REFERENCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MIRELO_REDUCTION_INSTANCE_SOURCES)
foreach(types IN ITEMS f16 bf16 f32 f64)
  foreach(ranks IN ITEMS rank1to3 rank4 rank5 rank6a rank6b)
    list(APPEND MIRELO_REDUCTION_INSTANCE_SOURCES
      ${MIRELO_REDUCTION_REFERENCE_DIR}/instances/reduction_reference_${types}_${ranks}.cpp)
  endforeach()
endforeach()

add_library(mirelo_reduction_reference STATIC
  ${MIRELO_REDUCTION_REFERENCE_DIR}/reduction_cpu_reference.cpp
  ${MIRELO_REDUCTION_REFERENCE_DIR}/reduction_cpu_reference_instances.cpp
  ${MIRELO_REDUCTION_REFERENCE_DIR}/reduction_kernel_shape.cpp
  ${MIRELO_REDUCTION_REFERENCE_DIR}/reduction_solution.cpp
  ${MIRELO_REDUCTION_REFERENCE_DIR}/reduction_solution_registry.cpp
  ${MIRELO_REDUCTION_INSTANCE_SOURCES})
target_link_libraries(mirelo_reduction_reference
  PUBLIC mirelo_elementwise_reference mirelo_data_types mirelo_library_headers
         mirelo::headers Threads::Threads)
