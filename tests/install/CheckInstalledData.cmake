cmake_minimum_required(VERSION 3.25)
# Installs the whole build into ROOT and checks what arrived: the workbench
# program, and in its data folder the effects, graphics, help pages, the
# default effect and the plug-in library, and nothing else: no file of the
# build's own, no program the build ran (graphics generator, the manual's
# picture drawer).
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${ROOT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing the build failed: ${rc}")
endif()
file(GLOB_RECURSE program ${ROOT}/*/sonadrix)
if(NOT program)
  message(FATAL_ERROR "no sonadrix program installed under ${ROOT}")
endif()
file(GLOB_RECURSE data ${ROOT}/*/default.pub)
if(NOT data)
  message(FATAL_ERROR "no default.pub installed under ${ROOT}")
endif()
get_filename_component(data ${data} DIRECTORY)
foreach(needed "default.pub" "plugcase.so" "Graphics/knob-060.bmp" "Graphics/System/tree-notinstalled.png"
               "Help" "Factory Effects" "User Effects")
  if(NOT EXISTS "${data}/${needed}")
    message(FATAL_ERROR "missing from the installation: ${needed}")
  endif()
endforeach()
# What the programs read from the data folder, and nothing beside it.
set(allowed "default.pub" "plugcase.so" "Graphics" "Help" "Factory Effects" "User Effects" "Documentation")
file(GLOB top LIST_DIRECTORIES true RELATIVE ${data} ${data}/*)
foreach(entry IN LISTS top)
  if(NOT entry IN_LIST allowed)
    message(FATAL_ERROR "not read at run time but installed: ${entry}")
  endif()
endforeach()
# No program hides further down either: the plug-in library is the one binary.
file(GLOB_RECURSE everything RELATIVE ${data} ${data}/*)
foreach(entry IN LISTS everything)
  file(READ "${data}/${entry}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND NOT entry STREQUAL "plugcase.so")
    message(FATAL_ERROR "a build program is installed: ${entry}")
  endif()
endforeach()
message(STATUS "installed data folder: ${data}")
