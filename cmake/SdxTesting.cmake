# Test helpers.
#   sdx_add_test(NAME n SOURCES a.cpp ... LIBS l ... [GUI] [NO_LEAKS_CHECK] [ENV K=V ...])
# Builds one GoogleTest program, which runs as one CTest test of its own name:
# every case in one process (a process per case costs far more than most
# cases; `prog --gtest_filter=Suite.Case` runs one case). A GUI test runs
# inside its own Xvfb (tools/with-xvfb.sh). With SDX_TEST_EACH_CASE a plain
# test's cases are registered one by one instead (ctest -R Suite.Case).
#
# Every test carries the label of its family, so that one family runs alone
# (ctest -L gui): "fuzz" for a program whose name says fuzz, "audio" for
# tests/audio, "plugin" for tests/plugin, tests/plugin_editor and
# tests/vsthost, "unit" for the other plain tests; a GUI test carries "gui"
# besides its folder's family. (A plain test has one label only: with
# SDX_TEST_EACH_CASE its cases are registered through gtest_discover_tests,
# which cannot pass a list.)
#
# TIMEOUT (default 300 s) is for a GUI program's run, and for each case of a
# plain program; a plain program run whole has at least 900 s: generous, so
# that only a hang reaches it on a small busy machine under the sanitizers.
find_package(GTest REQUIRED)
include(GoogleTest)
option(SDX_TEST_EACH_CASE "Register every case of a plain test program as a CTest test of its own" OFF)

# The audio a test program sees is its own, whatever servers and sound cards
# the machine has: ALSA reads the tests' configuration (a program that wants
# devices of its own sets ALSA_CONFIG_PATH again before PortAudio starts),
# and JACK clients look for a server under a name no server has (a test that
# wants JACK starts its own under a name of its own) and never start one.
set(SDX_TEST_ENV
  "GSETTINGS_BACKEND=memory"
  "NO_AT_BRIDGE=1"
  "SDX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "SDX_DATA_STAGE_DIR=${SDX_DATA_STAGE_DIR}"
  "SDX_BINARY_DIR=${PROJECT_BINARY_DIR}"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "ALSA_CONFIG_PATH=${PROJECT_SOURCE_DIR}/tests/support/asound-tests.conf"
  "JACK_NO_START_SERVER=1"
  # Each program's cases, skipped ones with their reasons, for tools/list-skips.sh.
  "GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/test-results/"
)
# The JACK server name of one test program (out_var), which no server has.
function(sdx_test_jack_server out_var name)
  set(${out_var} "JACK_DEFAULT_SERVER=sdx-test-none-${name}" PARENT_SCOPE)
endfunction()

# The family labels of a test (see above) into out_var.
function(sdx_test_labels out_var name gui)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  string(TOLOWER "${name}" _lower)
  if(_lower MATCHES "fuzz")
    set(_family fuzz)
  elseif(_folder STREQUAL "audio")
    set(_family audio)
  elseif(_folder MATCHES "^(plugin|plugin_editor|vsthost)$")
    set(_family plugin)
  endif()
  if(gui)
    set(${out_var} gui ${_family} PARENT_SCOPE)
  elseif(_family)
    set(${out_var} ${_family} PARENT_SCOPE)
  else()
    set(${out_var} unit PARENT_SCOPE)
  endif()
endfunction()

function(sdx_add_test)
  cmake_parse_arguments(T "GUI;NO_LEAKS_CHECK" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE SDX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SDX_DATA_STAGE_DIR="${SDX_DATA_STAGE_DIR}" SDX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  sdx_warnings(${T_NAME})
  if(SDX_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unity batch includes the test files, so GCC takes a fixture kept in a
    # file's anonymous namespace for one in a header, which it is not.
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  add_dependencies(${T_NAME} sdx_stage_data)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  sdx_test_jack_server(_jack ${T_NAME})
  set(_env ${SDX_TEST_ENV} ${_jack} ${T_ENV})
  sdx_test_labels(_labels ${T_NAME} "${T_GUI}")
  if(T_GUI OR T_NO_LEAKS_CHECK)
    # GTK and fontconfig keep process-lifetime allocations that LeakSanitizer
    # would report as leaks.
    list(APPEND _env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(T_GUI AND "sdx_test_wx" IN_LIST T_LIBS)
    # For the check that such a program skips without a display and fails
    # on a display its toolkit cannot open (tests/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY SDX_WX_TEST_PROGRAMS ${T_NAME})
  endif()
  if(T_GUI)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77
      LABELS "${_labels}")
  elseif(SDX_TEST_EACH_CASE)
    # gtest_discover_tests cannot pass a list-valued ENVIRONMENT property, so
    # the environment travels as a launcher ("env K=V ... program"), which it
    # uses both to list the cases and to run them.
    # Each case writes a report of its own, test-results/<program>/<Suite>.<Case>.xml:
    # GoogleTest names the report as the program starts, and two cases of one
    # program that run at once would take the same name, one overwriting the
    # other's skips (tools/list-skips.sh).
    list(FILTER _env EXCLUDE REGEX "^GTEST_OUTPUT=")
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "env;${_env}")
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      XML_OUTPUT_DIR ${PROJECT_BINARY_DIR}/test-results/${T_NAME}
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${_labels}")
  else()
    if(T_TIMEOUT LESS 900)
      set(T_TIMEOUT 900)
    endif()
    add_test(NAME ${T_NAME} COMMAND $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT} LABELS "${_labels}")
  endif()
endfunction()
