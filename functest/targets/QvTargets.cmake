# CMake functions of the processor debug-access libraries and their tests.

# qv_target_exports(<library> <symbol>...): the shared library resolves every symbol at link time,
# exports exactly these symbols, and a test (<library>_exports, label s18) checks that it does.
function(qv_target_exports library)
  if("EnterDebug" IN_LIST ARGN)
    qv_debug_target_library(${library})
  endif()
  qv_no_undefined(${library})
  qv_export_only(${library} ${ARGN})
  qv_add_export_check(${library}_exports ${library} LABEL s18 EXPORTS ${ARGN})
endfunction()

# qv_debug_target_library(<library>): a debug-access library (one that exports EnterDebug), listed
# for the tests that go over every one of them (functest/targets/tests).
function(qv_debug_target_library library)
  set_property(GLOBAL APPEND PROPERTY QV_DEBUG_TARGET_LIBRARIES ${library})
endfunction()

# qv_add_vexatarget_run(<name> LIBRARY <name> BOARD <file> WORDS <file> [TARGET <library target>]
#                       [EXPECT_OUTPUT <text> | IMAGE <file>] [ENVIRONMENT <var=value>...])
# The end-to-end test vexatarget_<name> (label e2e): the run time's program runs the words on the
# board with the library (loaded by its name) on device U1. With EXPECT_OUTPUT it must exit 0 and
# print that text. With IMAGE the words' @IMAGE@, @LENGTH@ and @SAVED@ are filled in: they load the
# image and save it back, and the saved block must equal the image. Run by the build that builds
# the program; the program's build builds the library target (default: the library's name).
function(qv_add_vexatarget_run name)
  cmake_parse_arguments(V "" "LIBRARY;TARGET;BOARD;WORDS;EXPECT_OUTPUT;IMAGE" "ENVIRONMENT" ${ARGN})
  if(NOT V_TARGET)
    set(V_TARGET ${V_LIBRARY})
  endif()
  add_dependencies(vexatarget ${V_TARGET})
  if("vexatarget" IN_LIST QV_COVERED_TARGETS)
    return()
  endif()
  set(test vexatarget_${name})
  if(V_IMAGE)
    file(SIZE ${V_IMAGE} length)
    set(saved ${CMAKE_CURRENT_BINARY_DIR}/${V_LIBRARY}_saved.bin)
    set(words_file ${CMAKE_CURRENT_BINARY_DIR}/${V_LIBRARY}_words.txt)
    file(READ ${V_WORDS} words)
    string(REPLACE "@IMAGE@" "${V_IMAGE}" words "${words}")
    string(REPLACE "@LENGTH@" "${length}" words "${words}")
    string(REPLACE "@SAVED@" "${saved}" words "${words}")
    file(CONFIGURE OUTPUT ${words_file} CONTENT "${words}" @ONLY)
    add_test(NAME ${test}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vexatarget> -DIMAGE=${V_IMAGE} -DSAVED=${saved}
        "-DARGS=--board;${V_BOARD};--library;${V_LIBRARY};--device;U1;${words_file}"
        -P ${CMAKE_SOURCE_DIR}/functest/targets/testsupport/roundtrip.cmake)
  else()
    add_test(NAME ${test}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vexatarget> -DEXPECT_EXIT=0
        "-DEXPECT_OUTPUT=${V_EXPECT_OUTPUT}"
        "-DARGS=--board;${V_BOARD};--library;${V_LIBRARY};--device;U1;${V_WORDS}"
        -P ${CMAKE_SOURCE_DIR}/outside/vexa/tests/runexpect.cmake)
  endif()
  set_tests_properties(${test} PROPERTIES LABELS e2e)
  if(V_ENVIRONMENT)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${V_ENVIRONMENT}")
  endif()
endfunction()
