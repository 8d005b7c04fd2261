# The chain benchmark's reference loop runs in vector lanes where it says so:
# compiles NoiseEchoLoop.h as chain_bench does (the signal-processing
# libraries' flags, sdx_vectorise) with the compiler's vectorisation report,
# and fails unless every loop whose line is marked "vectorised" in the
# header is reported vectorised. A loop that falls back to one sample at a
# time (a float maximum, an aliasing store) would make the reference slower
# than the loop an engineer writes, and every ratio against it flatter.
#
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -P CheckVectorised.cmake
set(_header ${SOURCE_DIR}/bench/chain/NoiseEchoLoop.h)
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/NoiseEchoLoopProbe.cpp
     "#include \"bench/chain/NoiseEchoLoop.h\"\nvoid probe(NoiseEchoLoop& l, float* out, int n) { l.process(out, n); }\n")
execute_process(
  COMMAND ${CXX} -std=c++20 -O2 -ftree-vectorize -fvect-cost-model=dynamic -fopt-info-vec-optimized
          -I${SOURCE_DIR} -c ${WORK_DIR}/NoiseEchoLoopProbe.cpp -o ${WORK_DIR}/NoiseEchoLoopProbe.o
  RESULT_VARIABLE _result ERROR_VARIABLE _report OUTPUT_VARIABLE _out)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the probe did not compile:\n${_report}")
endif()

# The marked lines, by number (empty lines kept in the count).
file(READ ${_header} _text)
string(REPLACE ";" " " _text "${_text}") # a list separator inside a line
string(REPLACE "\n" ";" _lines "${_text}")
set(_number 0)
set(_marked 0)
set(_missing "")
foreach(_line IN LISTS _lines)
  math(EXPR _number "${_number} + 1")
  if(_line MATCHES "// vectorised")
    math(EXPR _marked "${_marked} + 1")
    if(NOT _report MATCHES "NoiseEchoLoop\\.h:${_number}:[0-9]+: optimized: loop vectorized")
      string(REGEX REPLACE ".*// vectorised:? *" "" _shown "${_line}")
      string(APPEND _missing "  line ${_number} (${_shown})\n")
    endif()
  endif()
endforeach()
if(_marked EQUAL 0)
  message(FATAL_ERROR "no loop of ${_header} is marked \"vectorised\"")
endif()
if(_missing)
  message(FATAL_ERROR "loops marked vectorised that the compiler did not vectorise:\n${_missing}"
                      "its report:\n${_report}")
endif()
message(STATUS "${_marked} marked loops of NoiseEchoLoop.h vectorised")
