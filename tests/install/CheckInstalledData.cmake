# Installs the data folder alone into ROOT and checks what arrived: the
# effects, graphics, help pages, the default effect and the plug-in library,
# and nothing the build left beside them (its own files, the graphics
# generator program).
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${ROOT} -P ${INSTALL_SCRIPT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing the data folder failed: ${rc}")
endif()
file(GLOB data LIST_DIRECTORIES false ${ROOT}/*/sonadrix2)
file(GLOB_RECURSE data ${ROOT}/*/default.pub)
if(NOT data)
  message(FATAL_ERROR "no default.pub installed under ${ROOT}")
endif()
get_filename_component(data ${data} DIRECTORY)
foreach(needed "default.pub" "plugcase.so" "Graphics/knob-060.bmp" "Help" "Factory Effects" "User Effects")
  if(NOT EXISTS "${data}/${needed}")
    message(FATAL_ERROR "missing from the installation: ${needed}")
  endif()
endforeach()
file(GLOB_RECURSE everything LIST_DIRECTORIES true RELATIVE ${data} ${data}/*)
foreach(entry IN LISTS everything)
  if(entry MATCHES "(^|/)(CMakeFiles|cmake_install\\.cmake|CTestTestfile\\.cmake|Makefile|build\\.ninja)(/|$)"
     OR entry MATCHES "^graphics(/|$)" OR entry MATCHES "generator")
    message(FATAL_ERROR "a build artefact is installed: ${entry}")
  endif()
endforeach()
message(STATUS "installed data folder: ${data}")
