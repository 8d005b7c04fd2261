cmake_minimum_required(VERSION 3.25)
# Runs each GUI test program (PROGRAMS, separated by "|") twice: with no
# display at all it must end with 77, which the test runner counts as skipped
# (not as passed, and not with a crash); with a display named but not there
# it must fail (1), not skip or pass: a CI whose X server did not start must
# not go green. Neither run writes a test report (GTEST_OUTPUT): its skips
# are what is checked here, not cases that went unrun.
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(faults "")
foreach(program IN LISTS programs)
  if(program STREQUAL "")
    continue()
  endif()
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=GTEST_OUTPUT ${program}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
  if(NOT rc STREQUAL "77")
    string(APPEND faults "  ${name} without a display: ${rc} (want 77)\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=GTEST_OUTPUT DISPLAY=:65000 GDK_BACKEND=x11 ${program}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
  if(NOT rc STREQUAL "1")
    string(APPEND faults "  ${name} on a display that is not there: ${rc} (want 1, a failure)\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "GUI test programs that cannot start the toolkit:\n${faults}")
endif()
list(LENGTH programs count)
message(STATUS "checked ${count} GUI test programs")
