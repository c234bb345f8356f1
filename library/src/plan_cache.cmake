# The plan cache's keys with the operation-descriptor record, its recency
# queue and the environment switch. All of it is inline in headers, so that
# the library and every program that carries these headers agree bit for bit
# on the keys; the target only hands on the include roots.
add_library(mirelo_plan_cache INTERFACE)
target_link_libraries(mirelo_plan_cache INTERFACE mirelo_library_headers)
