# Read by CTest ahead of the files that register googletest cases.
#
# gtest_discover_tests gives every case it registers the skip pattern
# "\[  SKIPPED \]", and CTest counts an entry whose output matches a skip
# pattern as Skipped whatever its exit status: a failing case that quotes a
# skipped child program's output would count as skipped, and the run would
# pass. This CMake offers no option to leave the pattern out, and CTest can
# only add patterns, never remove one; so registration goes through this
# wrapper, which drops that one pattern and keeps every other property. The
# launcher's exit status and SKIP_RETURN_CODE decide skips instead.
if(NOT COMMAND _mirelo_skip_pattern_filter_installed)
  function(_mirelo_skip_pattern_filter_installed)
  endfunction()

  function(set_tests_properties)
    set(args "")
    set(previous "")
    foreach(arg IN LISTS ARGV)
      if(previous STREQUAL "SKIP_REGULAR_EXPRESSION" AND arg STREQUAL [=[\[  SKIPPED \]]=])
        list(POP_BACK args)
      else()
        list(APPEND args "${arg}")
      endif()
      set(previous "${arg}")
    endforeach()
    _set_tests_properties(${args})
  endfunction()
endif()
