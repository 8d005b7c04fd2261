# What makes a build cheaper without changing what it checks: unity builds and
# a faster linker. Included before the folders' targets are made.

# Unity builds: each test program's and workbench window library's sources
# are compiled in batches, one compiler run per batch, so that the toolkit's,
# the standard library's and GoogleTest's headers are read once per batch,
# not once per file. What runs effects is compiled file by file
# (sdx_compile_alone below). A name a file keeps to itself (anonymous namespace, static) must then be
# unique among the files of its target, or the file is listed in
# SDX_UNITY_SEPARATE (sdx_unity_separate below) and compiled on its own.
option(SDX_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(SDX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
if(SDX_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SDX_UNITY_BATCH_SIZE})
endif()

# The linker: mold when installed (links the test programs several times
# faster than GNU ld), else lld, else the compiler's default.
set(SDX_LINKER "auto" CACHE STRING "Linker for -fuse-ld: auto (mold, else lld, else default), mold, lld, gold or bfd")
if(SDX_LINKER STREQUAL "auto")
  find_program(SDX_MOLD mold)
  find_program(SDX_LLD ld.lld)
  if(SDX_MOLD)
    set(_sdx_linker mold)
  elseif(SDX_LLD)
    set(_sdx_linker lld)
  else()
    set(_sdx_linker "")
  endif()
else()
  set(_sdx_linker ${SDX_LINKER})
endif()
if(_sdx_linker)
  add_link_options(-fuse-ld=${_sdx_linker})
  message(STATUS "Linking with ${_sdx_linker}")
endif()

# Files compiled on their own in a unity build, because they keep a name of
# their own that another file of the same target keeps too. Called at the end
# of the top folder's CMakeLists.txt, once every folder is known: the property
# is set in every folder, for a source may be compiled into targets of several.
function(sdx_unity_separate)
  set(_dirs ${PROJECT_SOURCE_DIR})
  set(_all "")
  while(_dirs)
    list(POP_FRONT _dirs _d)
    list(APPEND _all ${_d})
    get_property(_sub DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
  endwhile()
  foreach(f IN LISTS ARGN)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} DIRECTORY ${_all}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# Libraries compiled file by file even in a unity build: everything the
# plug-in is made of and the workbench's audio, so that what ships runs the
# code a build without batches makes. GCC lets a unit grow by inlining only so
# far past its own size; a batch of sixteen files reaches that limit where one
# file never does, and the small functions every block goes through (a
# parameter's value, an output's push) stayed calls, which slowed the
# plug-in (CONTRIBUTING.md has the figures). The hot_path_inlined test
# (bench/chain) catches that again; tools/compare-builds.sh measures two
# builds against each other.
function(sdx_compile_alone)
  foreach(t IN LISTS ARGN)
    set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
  endforeach()
endfunction()
