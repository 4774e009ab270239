# Helpers shared by every folder of the suite.

set(QV_SHARED_DATA_DIR "${CMAKE_SOURCE_DIR}/../shared/data" CACHE PATH "Public sample files of the industry formats")
get_filename_component(QV_SHARED_DATA_DIR "${QV_SHARED_DATA_DIR}" ABSOLUTE)
set(QV_TEST_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set(QV_COVERED_TARGETS "")
if(QV_SANITIZER_TARGETS_LIST)
  if(NOT EXISTS "${QV_SANITIZER_TARGETS_LIST}")
    message(FATAL_ERROR "QV_SANITIZER_TARGETS_LIST: ${QV_SANITIZER_TARGETS_LIST} does not exist")
  endif()
  file(STRINGS "${QV_SANITIZER_TARGETS_LIST}" QV_COVERED_TARGETS)
endif()

# qv_add_subdirectories(): adds every child folder that holds a CMakeLists.txt, in name order.
# A developer build may leave folders out with -DQV_SKIP_DIRS="compiler;outside/host" (paths from the top).
function(qv_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${child})
    if(rel IN_LIST QV_SKIP_DIRS)
      message(STATUS "skipped by QV_SKIP_DIRS: ${rel}")
    elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qv_add_gtest(<target> LABEL <label> SOURCES ... [LIBS ...] [ENVIRONMENT VAR=value ...] [SHARDS <n>])
# A GoogleTest program whose cases CTest discovers one by one, each run in its own process.
# With QV_TESTS_PER_PROGRAM (the test run) the program is instead one CTest test that runs all its
# cases in one process, or SHARDS tests that each run every n-th case (for the long programs, which
# then start first): each case otherwise pays a process start, the sanitizers' set-up and the leak
# check at exit, more than most cases take, and the discovery of the cases before the first test.
# The program knows where its sources, the build and the shared sample files are:
#   QV_SOURCE_DIR (the folder of the test's CMakeLists.txt), QV_BINARY_DIR (the build folder),
#   QV_SHARED_DATA_DIR (../shared/data beside the project).
function(qv_add_gtest target)
  cmake_parse_arguments(T "" "LABEL;SHARDS" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "qv_add_gtest(${target}): LABEL is required")
  endif()
  # A program the sanitizer build runs is still defined (folders may set its properties) but is
  # neither built by default nor listed here.
  set(covered OFF)
  if(target IN_LIST QV_COVERED_TARGETS)
    set(covered ON)
  endif()
  if(covered)
    add_executable(${target} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${target} ${T_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    QV_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QV_SHARED_DATA_DIR="${QV_SHARED_DATA_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_OUTPUT_DIRECTORY})
  # The environment is set by the test program itself before main(): CTest's ENVIRONMENT
  # property cannot carry a list through test discovery.
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cpp)
  set(env_lines "")
  foreach(assignment "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
    string(FIND "${assignment}" "=" eq)
    string(SUBSTRING "${assignment}" 0 ${eq} var)
    math(EXPR value_start "${eq} + 1")
    string(SUBSTRING "${assignment}" ${value_start} -1 value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND env_lines "    setenv(\"${var}\", \"${value}\", 1);\n")
  endforeach()
  file(CONFIGURE OUTPUT ${env_source} CONTENT
"#include <cstdlib>\nnamespace {\nstruct TestEnvironment {\n  TestEnvironment() {\n${env_lines}  }\n} testEnvironment;\n}\n")
  target_sources(${target} PRIVATE ${env_source})
  if(covered)
    return()
  endif()
  if(QV_TESTS_PER_PROGRAM)
    # No SKIP_REGULAR_EXPRESSION here: one skipped case must not turn a failed program into a skip.
    if(NOT T_SHARDS OR T_SHARDS LESS 2)
      add_test(NAME ${target} COMMAND ${target} --gtest_also_run_disabled_tests
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 1500)
    else()
      math(EXPR last "${T_SHARDS} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME ${target}/${shard} COMMAND ${target} --gtest_also_run_disabled_tests
                 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${target}/${shard} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 1500 COST 1000
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
      endforeach()
    endif()
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT 300)
endfunction()

# qv_add_export_check(<name> <library-target> LABEL <label> EXPORTS <symbol> ...): a test that the
# shared library defines exactly these dynamic symbols. Left to the sanitizer build where it builds
# the library.
function(qv_add_export_check name library)
  cmake_parse_arguments(E "" "LABEL" "EXPORTS" ${ARGN})
  if(library IN_LIST QV_COVERED_TARGETS)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${library}> "-DEXPECTED=${E_EXPORTS}"
            -P ${CMAKE_SOURCE_DIR}/cmake/QvCheckExports.cmake)
  set_tests_properties(${name} PROPERTIES LABELS ${E_LABEL})
endfunction()

# qv_add_gtest_objects(<name> SOURCES ... [LIBS ...]): test sources compiled once and linked into
# several test programs with SOURCES $<TARGET_OBJECTS:<name>> (one program per family build of libraries
# that share their headers). Built only for the programs that use them.
function(qv_add_gtest_objects name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QV_SHARED_DATA_DIR="${QV_SHARED_DATA_DIR}")
endfunction()

# qv_link_32bit_name(<target> <name32>): installs lib<name32>.so beside the target's 64-bit file as a
# link to it, so that loading by either name works.
function(qv_link_32bit_name target name32)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_DIR:${target}>/${CMAKE_SHARED_LIBRARY_PREFIX}${name32}${CMAKE_SHARED_LIBRARY_SUFFIX}
    VERBATIM)
endfunction()

# qv_add_family_builds(TYPE SHARED|STATIC|EXECUTABLE SOURCES ... [LIBS ...] [INCLUDES ...]
#                      BUILDS "<name>|DEF1;DEF2" ... [OUT_VAR <var>])
# Builds one target per family member from the same sources, each with its own compile definitions.
# A build written "<name>|DEF1,DEF2" defines DEF1 and DEF2 for <name> only.
function(qv_add_family_builds)
  cmake_parse_arguments(F "" "TYPE;OUT_VAR" "SOURCES;LIBS;INCLUDES;BUILDS;DEFINITIONS" ${ARGN})
  set(made)
  foreach(build ${F_BUILDS})
    string(REPLACE "|" ";" parts "${build}")
    list(GET parts 0 name)
    list(SUBLIST parts 1 -1 defs)
    string(REPLACE "," ";" defs "${defs}")
    if(F_TYPE STREQUAL "EXECUTABLE")
      add_executable(${name} ${F_SOURCES})
    else()
      add_library(${name} ${F_TYPE} ${F_SOURCES})
    endif()
    target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS} ${defs} QV_BUILD_NAME="${name}")
    if(F_INCLUDES)
      target_include_directories(${name} PRIVATE ${F_INCLUDES})
    endif()
    if(F_LIBS)
      target_link_libraries(${name} PRIVATE ${F_LIBS})
    endif()
    list(APPEND made ${name})
  endforeach()
  if(F_OUT_VAR)
    set(${F_OUT_VAR} ${made} PARENT_SCOPE)
  endif()
endfunction()

# qv_plugin_output(<target>): puts a plug-in library into plugins/ and makes it bind its own symbols
# first, so that the framework copy inside each plug-in stays its own.
function(qv_plugin_output target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QV_PLUGIN_OUTPUT_DIRECTORY}
    BUILD_RPATH "\$ORIGIN;\$ORIGIN/../lib")
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  # The host and its plug-ins are 32-bit: a plug-in links the 32-bit names.
  qv_32bit_user(${target})
endfunction()

# qv_no_undefined(<target>): a shared library must resolve every symbol at link time.
# (Not in a fuzzing build: there the sanitizer run time lives in the program, and the libraries
# reach it at load time.)
function(qv_no_undefined target)
  if(NOT QV_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# qv_export_only(<target> <symbol>...): the shared library exports exactly these C symbols and
# nothing else (template code of the standard library would otherwise leak out as weak symbols).
function(qv_export_only target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  set(globals "")
  foreach(sym ${ARGN})
    string(APPEND globals "    ${sym};\n")
  endforeach()
  file(WRITE ${script} "{\n  global:\n${globals}  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  set_property(TARGET ${target} PROPERTY QV_EXPORTS ${ARGN})
endfunction()

# qv_add_32bit_build(<target64> <name32> [FILTER] [EXPORTS <symbol>...] [SOURCES <source>...]
#                    [LINK <library64>=<library32>...])
# The 32-bit build lib<name32>.so of a library whose 64-bit build is <target64> (call it once the
# 64-bit target is complete): a file of its own, linked from the 64-bit build's own object files
# (its sources must be $<TARGET_OBJECTS:...> or object libraries it links, so that nothing is
# compiled twice; a FILTER may have a small source of its own, compiled again), with its include folders, definitions, options and export list, plus:
#   - the object qvbuild32, so that qvp::buildWidth() answers 32 in it (the names of the libraries it
#     loads and names in its messages follow);
#   - SOURCES, compiled for this build only (entries that only the 32-bit build exports);
#   - EXPORTS, exported besides the 64-bit build's list (qv_export_only);
#   - each LINK pair: the 32-bit library linked in place of the 64-bit one.
# FILTER (outside stand-ins that 32-bit builds link): the file is a filter of the 64-bit file, whose
# definitions answer every call (one stand-in, one state, under both names), and carries no
# qvbuild32. The build's list of 32-bit builds goes to <build>/lib/qv32bitbuilds.txt
# ("name32 target64 FILTER|BUILD extra-export,..." a line) for the test that goes over them.
function(qv_add_32bit_build target name32)
  cmake_parse_arguments(B "FILTER" "" "EXPORTS;SOURCES;LINK" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    set(sources)
  endif()
  foreach(source ${sources})
    if(NOT B_FILTER AND NOT source MATCHES "^\\$<TARGET_OBJECTS:" AND NOT source MATCHES "\\.(h|hpp|map|in)$")
      message(FATAL_ERROR "qv_add_32bit_build(${target}): ${source} would be compiled twice; put the sources "
                          "into an object library")
    endif()
  endforeach()
  add_library(${name32} SHARED ${sources} ${B_SOURCES})
  set(from)
  set(to)
  foreach(pair ${B_LINK})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 a)
    list(GET pair 1 b)
    list(APPEND from ${a})
    list(APPEND to ${b})
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
      continue()
    endif()
    set(mapped)
    foreach(library ${libraries})
      set(inner "${library}")
      if(library MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(inner "${CMAKE_MATCH_1}")
      endif()
      list(FIND from "${inner}" at)
      if(at GREATER -1)
        list(GET to ${at} replacement)
        string(REPLACE "${inner}" "${replacement}" library "${library}")
      endif()
      list(APPEND mapped "${library}")
    endforeach()
    set_property(TARGET ${name32} PROPERTY ${property} "${mapped}")
  endforeach()
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_DEPENDS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${name32} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(exports ${target} QV_EXPORTS)
  get_target_property(options ${target} LINK_OPTIONS)
  if(options)
    if(B_EXPORTS)
      list(FILTER options EXCLUDE REGEX "^-Wl,--version-script=.*/${target}\\.exports\\.map$")
    endif()
    set_property(TARGET ${name32} PROPERTY LINK_OPTIONS "${options}")
  endif()
  if(B_EXPORTS)
    if(NOT exports)
      message(FATAL_ERROR "qv_add_32bit_build(${target}): EXPORTS needs the 64-bit build's qv_export_only list")
    endif()
    qv_export_only(${name32} ${exports} ${B_EXPORTS})
  elseif(exports)
    set_property(TARGET ${name32} PROPERTY QV_EXPORTS ${exports})
  endif()
  get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
  set_target_properties(${name32} PROPERTIES OUTPUT_NAME ${name32})
  if(folder)
    set_target_properties(${name32} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${folder})
  endif()
  if(B_FILTER)
    target_link_options(${name32} PRIVATE -Wl,--filter=$<TARGET_FILE_NAME:${target}>)
    add_dependencies(${name32} ${target})
    set(kind FILTER)
  else()
    target_sources(${name32} PRIVATE $<TARGET_OBJECTS:qvbuild32>)
    set(kind BUILD)
  endif()
  # What loads the 64-bit build by name finds the 32-bit one built with it.
  get_property(dependents TARGET ${target} PROPERTY MANUALLY_ADDED_DEPENDENCIES)
  if(dependents)
    add_dependencies(${name32} ${dependents})
  endif()
  string(REPLACE ";" "," extra "${B_EXPORTS}")
  set_property(GLOBAL APPEND PROPERTY QV_32BIT_BUILDS
    "$<TARGET_FILE:${name32}> $<TARGET_FILE:${target}> ${kind} ${extra}")
  set_property(GLOBAL APPEND PROPERTY QV_32BIT_TARGETS ${name32})
endfunction()

# qv_32bit_user(<target>...): the targets are 32-bit programs, plug-ins or libraries of one width
# only; they must link the 32-bit names of the libraries that have both builds. Marks them
# (property QV_32BIT, read by qv_own_width) and lists them with the 32-bit builds
# ("<file> - USER") for the test that goes over them.
function(qv_32bit_user)
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY QV_32BIT ON)
    set_property(GLOBAL APPEND PROPERTY QV_32BIT_BUILDS "$<TARGET_FILE:${target}> - USER")
    if(NOT target IN_LIST QV_COVERED_TARGETS)
      set_property(GLOBAL APPEND PROPERTY QV_32BIT_OWN_USERS "$<TARGET_FILE:${target}> - USER")
    endif()
  endforeach()
endfunction()

# qv_own_width(<var> <base>...): link items for a static library that both widths carry: each
# names <base>_64 in the program or library that links it, and <base> in a 32-bit one (qv_32bit_user).
function(qv_own_width var)
  set(items)
  foreach(base ${ARGN})
    list(APPEND items "$<IF:$<BOOL:$<TARGET_PROPERTY:QV_32BIT>>,${base},${base}_64>")
  endforeach()
  set(${var} ${items} PARENT_SCOPE)
endfunction()

# Writes the list of 32-bit builds once every folder is configured (see qv_add_32bit_build), and
# the test that goes over it (label platform), run by the build that builds them.
function(qv_write_32bit_builds)
  get_property(builds GLOBAL PROPERTY QV_32BIT_BUILDS)
  get_property(targets GLOBAL PROPERTY QV_32BIT_TARGETS)
  list(JOIN builds "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/lib/qv32bitbuilds.txt CONTENT "${lines}\n")
  list(GET targets 0 first)
  if(first IN_LIST QV_COVERED_TARGETS)
    # The sanitizer build checks the builds; this one the users it builds itself (the plug-ins),
    # against the names of the builds.
    get_property(users GLOBAL PROPERTY QV_32BIT_OWN_USERS)
    if(users)
      set(names)
      foreach(line ${builds})
        if(NOT line MATCHES " - USER$")
          list(APPEND names "${line}")
        endif()
      endforeach()
      list(APPEND names ${users})
      list(JOIN names "\n" lines)
      file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/lib/qv32bitusers.txt CONTENT "${lines}\n")
      add_test(NAME qv_32bit_users
        COMMAND ${CMAKE_COMMAND} -DLIST=${CMAKE_BINARY_DIR}/lib/qv32bitusers.txt -DUSERS_ONLY=ON
                -P ${CMAKE_SOURCE_DIR}/cmake/QvCheck32bitBuilds.cmake)
      set_tests_properties(qv_32bit_users PROPERTIES LABELS platform)
    endif()
    return()
  endif()
  add_test(NAME qv_32bit_builds
    COMMAND ${CMAKE_COMMAND} -DLIST=${CMAKE_BINARY_DIR}/lib/qv32bitbuilds.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/QvCheck32bitBuilds.cmake)
  set_tests_properties(qv_32bit_builds PROPERTIES LABELS platform)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qv_write_32bit_builds)

# qv_self_contained(<target>...): a program, or a library with plain C exports, that links no C++
# shared library (of the suite or of the system) carries its own copy of the C++ run time and no run
# path; a test per target (label platform) holds that it names no other library. Loading and
# relocating libstdc++ at every start costs about a millisecond, and each run-path folder is searched
# for every system library (a dozen failed opens each), more than converting a small file takes.
# A library loaded by name is still found: the suite's loader looks beside the program and in ../lib
# itself. A library's copy stays its own: qv_export_only keeps every symbol but its entry points local,
# and no C++ object or exception crosses those. Such a library stays loaded once loaded (nodelete):
# its run time sets up memory of its own (the exception pool) that nothing frees at an unload, so a
# host that loads and frees it again and again would lose that memory each time.
function(qv_self_contained)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE -Wl,-z,nodelete)
    endif()
    set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
    if(NOT target IN_LIST QV_COVERED_TARGETS)
      add_test(NAME self_contained_${target}
        COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -P ${CMAKE_SOURCE_DIR}/cmake/QvCheckSelfContained.cmake)
      set_tests_properties(self_contained_${target} PROPERTIES LABELS platform)
    endif()
  endforeach()
endfunction()
