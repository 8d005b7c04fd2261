# The small functions every block goes through are inlined where they are
# called, in both programs that run effects: fails when the plug-in or the
# workbench holds an out-of-line copy of one of them. Such a copy is the
# sign of a build that compiles the signal-processing code differently from
# file by file (a unity batch that reaches the compiler's limit on how far
# a unit may grow by inlining); the chain benchmarks measure what it costs
# (tools/compare-builds.sh, CONTRIBUTING.md).
#
# An inlined function leaves no symbol, so a function renamed or given
# other parameters would pass unseen: each is first named in a probe
# compiled against the engine's headers, which fails when one is not
# declared as listed here.
#
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -DNM=<nm>
#         -DBINARIES="<file>;<file>" -P CheckInlined.cmake

# Each as "return-type Class::name(parameters) [const]", the parameters as nm
# prints them; all declared in engine/Params.h or the headers it includes.
set(_hot
    "float ADspParam::getValue(int) const"
    "int OutputPinM::push(float const*, int, int)"
    "int OutputPinM::pushScratch(float*, int, int)"
    "int OutputPinS::push(float const*, float const*, int, int)"
    "int OutputPinS::pushScratch(float*, float*, int, int)")

set(_probe "#include \"engine/Params.h\"\n")
set(_symbols_sought "")
set(_index 0)
foreach(_entry IN LISTS _hot)
  if(NOT _entry MATCHES "^(.+) ([A-Za-z_][A-Za-z0-9_]*)::([A-Za-z_][A-Za-z0-9_]*)(\\(.*\\)( const)?)$")
    message(FATAL_ERROR "not a function as the list names them: \"${_entry}\"")
  endif()
  # The member function of exactly that type, or a compile error that
  # quotes this line.
  string(APPEND _probe "inline constexpr auto probe${_index} = static_cast<"
         "${CMAKE_MATCH_1} (${CMAKE_MATCH_2}::*)${CMAKE_MATCH_4}>(&${CMAKE_MATCH_2}::${CMAKE_MATCH_3}); // ${_entry}\n")
  list(APPEND _symbols_sought "${CMAKE_MATCH_2}::${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
  math(EXPR _index "${_index} + 1")
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/HotFunctionsProbe.cpp "${_probe}")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR} ${WORK_DIR}/HotFunctionsProbe.cpp
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "a function this check looks for is not declared as listed (renamed, or its "
                      "parameters changed?): mend the list in CheckInlined.cmake.\n${_error}")
endif()

set(_found "")
foreach(_binary IN LISTS BINARIES)
  execute_process(COMMAND ${NM} -C --defined-only ${_binary}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _symbols ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${_binary}:\n${_error}")
  endif()
  foreach(_name IN LISTS _symbols_sought)
    string(FIND "${_symbols}" " ${_name}\n" _at)
    if(NOT _at EQUAL -1)
      string(APPEND _found "  ${_binary}: ${_name}\n")
    endif()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "out-of-line copies of functions every block calls:\n${_found}")
endif()
list(LENGTH _hot _count)
message(STATUS "the ${_count} small functions every block calls are declared and inlined in ${BINARIES}")
