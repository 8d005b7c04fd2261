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

# The signal-processing libraries: let the compiler vectorise block loops
# whose length is only known at run time (-O2 alone takes only loops of a
# fixed count). Vectorising never reorders a sum (no -ffast-math), so the
# samples are the same as without it.
function(sdx_vectorise target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-ftree-vectorize -fvect-cost-model=dynamic>)
endfunction()
