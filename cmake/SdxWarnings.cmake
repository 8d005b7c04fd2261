# Warnings for our own targets: call sdx_warnings(target). With SDX_WERROR
# (CI) a warning fails the build.
option(SDX_WERROR "Treat compiler warnings as errors" OFF)
function(sdx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${SDX_WERROR}>:-Werror>)
endfunction()

# A static library made of every source file in the current folder.
# Usage: sdx_folder_library(name [LINKS lib...])
function(sdx_folder_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  sdx_warnings(${name})
endfunction()
