# The small functions every block goes through are inlined where they are
# called, in both programs that run effects: fails when the plug-in or the
# workbench holds an out-of-line copy of one of them. Such a copy is the
# sign of a build that compiles the signal-processing code differently from
# file by file (a unity batch that reaches the compiler's limit on how far
# a unit may grow by inlining made the plug-in 14 % slower); the chain
# benchmarks measure what it costs (tools/compare-builds.sh).
#
#   cmake -DNM=<nm> -DBINARIES="<file>;<file>" -P CheckInlined.cmake
set(_hot
    "ADspParam::getValue(int) const"
    "OutputPinM::push(float const*, int, int)"
    "OutputPinM::pushScratch(float*, int, int)"
    "OutputPinS::push(float const*, float const*, int, int)"
    "OutputPinS::pushScratch(float*, float*, int, int)")
set(_found "")
foreach(_binary IN LISTS BINARIES)
  execute_process(COMMAND ${NM} -C --defined-only ${_binary}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _symbols ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${_binary}:\n${_error}")
  endif()
  foreach(_name IN LISTS _hot)
    string(FIND "${_symbols}" " ${_name}\n" _at)
    if(NOT _at EQUAL -1)
      string(APPEND _found "  ${_binary}: ${_name}\n")
    endif()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "out-of-line copies of functions every block calls:\n${_found}")
endif()
message(STATUS "every block's small functions are inlined in ${BINARIES}")
