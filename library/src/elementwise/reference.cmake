# Host reference of the elementwise operations: entry points, solutions,
# their registry with the reference permutation kernels, and the candidate
# instance hash codes the registry looks up.
#
# The 60 kernel instantiations are spread over one registration source per
# rank so that no translation unit grows beyond a few seconds of compiling.
#
# The library's options object is reached through its header only:
# executables that use this layer link mirelo::mirelo themselves.
set(MIRELO_ELEMENTWISE_REFERENCE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(mirelo_elementwise_reference STATIC
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/device/candidate_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/elementwise_cpu_reference.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/elementwise_cpu_reference_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/elementwise_problem_check.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/elementwise_solution.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/elementwise_solution_registry.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/instances/elementwise_cpu_reference_rank2_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/instances/elementwise_cpu_reference_rank3_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/instances/elementwise_cpu_reference_rank4_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/instances/elementwise_cpu_reference_rank5_instances.cpp
  ${MIRELO_ELEMENTWISE_REFERENCE_DIR}/instances/elementwise_cpu_reference_rank6_instances.cpp)
target_link_libraries(mirelo_elementwise_reference
  PUBLIC mirelo_data_types mirelo_instance_selection mirelo_library_headers mirelo::headers)
