# Precompiled headers, shared by target family.
#
# Most of the suite's translation units spend more time reading the same standard, Qt and GoogleTest
# headers than compiling their own code. Each family of targets whose compile flags agree shares one
# precompiled header (GCC uses a precompiled header only when the flags it was made with match), made
# once by a small owner target (qvpch_<family>) and reused by every member (REUSE_FROM).
#
# A target's family follows from what it compiles against (its link closure as far as compile
# usage requirements go): GoogleTest, Qt Core, Qt Widgets, and whether it is a program (-fPIE) or a
# library or Qt user (-fPIC). Left out: targets or sources with compile options of their own (their
# flags differ), the generated environment sources of the test programs (too small to pay for
# loading the header), C sources, and sources of Qt users that include no Qt header themselves.
#
# -DQV_PCH=OFF builds without them (a check that every source includes what it uses).

option(QV_PCH "Precompile the common standard, Qt and GoogleTest headers per target family" ON)

set(QV_PCH_STD
  <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <optional>
  <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)
set(QV_PCH_QT
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QHash> <QList> <QMap> <QObject> <QString>
  <QStringList> <QVariant>)
set(QV_PCH_WIDGETS
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHeaderView> <QLabel> <QLineEdit> <QPushButton>
  <QTableWidget> <QTreeWidget> <QWidget>)
set(QV_PCH_GTEST <gtest/gtest.h>)
# Sources that must not see the family header first (paths from the top of the project): this one
# defines a SLOT() macro of its own, which Qt's would precede.
set(QV_PCH_SKIP_SOURCES
  parsers/functest/folvane/tests/positions_test.cpp)

# _qv_pch_compile_closure(<target> <out>): the targets whose compile usage requirements reach <target>
# (its link libraries, then their interface link libraries, transitively; link-only entries left out),
# libraries given by path included.
function(_qv_pch_compile_closure target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^::@" OR item MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(item MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET "${item}")
      list(APPEND seen "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    list(APPEND seen "${item}")
    get_target_property(next "${item}" INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# _qv_pch_owner(<family> <executable> <libs> <headers> <out>): the owner target of a family, made on
# first use.
function(_qv_pch_owner family executable libs headers out)
  set(owner qvpch_${family})
  if(NOT TARGET ${owner})
    set(src ${CMAKE_BINARY_DIR}/qvpch/${family}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
    if(executable)
      # Built (the members depend on it) but not a program of the suite: kept out of bin/.
      add_executable(${owner} EXCLUDE_FROM_ALL ${src})
      set_target_properties(${owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qvpch)
    else()
      add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${src})
    endif()
    target_link_libraries(${owner} PRIVATE ${libs})
    target_precompile_headers(${owner} PRIVATE ${headers})
    # Made with the flags of its members (QV_TEST_HARNESS: see qv_mark_test_harness).
    if(family MATCHES "gtest_|harness_")
      set_target_properties(${owner} PROPERTIES QV_TEST_HARNESS ON)
    endif()
  endif()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# _qv_compiled_targets(<out> <target>...): the targets of the list that the build compiles (programs and
# libraries of this project).
function(_qv_compiled_targets out)
  set(compiled "")
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported AND type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND compiled ${target})
    endif()
  endforeach()
  set(${out} "${compiled}" PARENT_SCOPE)
endfunction()

# qv_mark_test_harness(<target>...): sets QV_TEST_HARNESS on each target that compiles against
# GoogleTest (its compile closure names it): the sanitizer build compiles those without UBSan.
function(qv_mark_test_harness)
  _qv_compiled_targets(targets ${ARGN})
  foreach(target ${targets})
    _qv_pch_compile_closure(${target} closure)
    if("GTest::gtest" IN_LIST closure OR "GTest::GTest" IN_LIST closure OR "GTest::gmock" IN_LIST closure)
      set_target_properties(${target} PROPERTIES QV_TEST_HARNESS ON)
    endif()
  endforeach()
endfunction()

# qv_precompile_headers(<target>...): puts each target that compiles C++ into its family.
function(qv_precompile_headers)
  if(NOT QV_PCH OR QV_FUZZ)
    return()
  endif()
  _qv_compiled_targets(targets ${ARGN})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    # Options of its own, beyond those of its folder, change the flags.
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_directory_property(folder_options DIRECTORY ${source_dir} COMPILE_OPTIONS)
    get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if((options AND NOT "${options}" STREQUAL "${folder_options}") OR own_pch OR reused)
      continue()
    endif()
    # The C++ sources that can take the family header.
    get_target_property(sources ${target} SOURCES)
    set(cxx_sources "")
    foreach(src ${sources})
      if(src MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${source_dir}/${src}")
      endif()
      get_source_file_property(src_options ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(src_language ${src} TARGET_DIRECTORY ${target} LANGUAGE)
      if(src_language STREQUAL "CXX" OR (NOT src_language AND src MATCHES "\\.(cpp|cc|cxx)$"))
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
        if(src MATCHES "_environment\\.cpp$" OR src_options OR rel IN_LIST QV_PCH_SKIP_SOURCES)
          set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
        else()
          list(APPEND cxx_sources ${src})
        endif()
      elseif(src_language STREQUAL "C" OR src MATCHES "\\.c$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT cxx_sources AND NOT automoc)
      continue()
    endif()

    _qv_pch_compile_closure(${target} closure)
    set(libs "")
    set(headers ${QV_PCH_STD})
    set(family "")
    # GoogleTest's FAIL() macro would break the PCCTS parser headers that such tests include first.
    if(("GTest::gtest" IN_LIST closure OR "GTest::GTest" IN_LIST closure)
       AND NOT "qv_pccts_support" IN_LIST closure)
      list(APPEND libs GTest::gtest)
      list(APPEND headers ${QV_PCH_GTEST})
      string(APPEND family "gtest_")
    endif()
    # The ANTLR 3 C run time names a member emit, which Qt defines as a macro: its users get no Qt
    # headers in theirs.
    if(QV_ANTLR3C_LIB IN_LIST closure)
    elseif("Qt6::Widgets" IN_LIST closure)
      list(APPEND libs Qt6::Widgets)
      list(APPEND headers ${QV_PCH_QT} ${QV_PCH_WIDGETS})
      string(APPEND family "widgets_")
    elseif("Qt6::Core" IN_LIST closure)
      list(APPEND libs Qt6::Core)
      list(APPEND headers ${QV_PCH_QT})
      string(APPEND family "qt_")
    endif()
    # Programs compile with -fPIE, libraries and whatever uses Qt (which asks for it) with -fPIC.
    set(executable OFF)
    if(type STREQUAL "EXECUTABLE" AND NOT "Qt6::Core" IN_LIST closure)
      set(executable ON)
      string(APPEND family "program")
    else()
      string(APPEND family "library")
    endif()
    # Qt's headers define signals, slots and emit as macros: a source of a Qt user that does not itself
    # include a Qt header may use those words as names, so it goes without the family header. Where
    # no source of the target includes one (and moc has nothing to do), the target takes the family
    # header without Qt (Qt users compile with -fPIC, as libraries do).
    if(family MATCHES "qt_|widgets_")
      set(plain_sources "")
      set(all_plain ON)
      foreach(src ${cxx_sources})
        set(qt_includes ON)
        if(EXISTS ${src})
          file(STRINGS ${src} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q" LIMIT_COUNT 1)
        endif()
        if(qt_includes)
          set(all_plain OFF)
        else()
          list(APPEND plain_sources ${src})
        endif()
      endforeach()
      if(all_plain AND NOT automoc)
        string(REGEX REPLACE "qt_|widgets_" "" family "${family}")
        list(REMOVE_ITEM libs Qt6::Core Qt6::Widgets)
        list(REMOVE_ITEM headers ${QV_PCH_QT} ${QV_PCH_WIDGETS})
      else()
        foreach(src ${plain_sources})
          set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
      endif()
    endif()
    # A test helper that gets no GoogleTest header still has the test programs' flags.
    get_target_property(harness ${target} QV_TEST_HARNESS)
    if(harness AND NOT family MATCHES "gtest_")
      string(PREPEND family "harness_")
    endif()
    _qv_pch_owner(${family} ${executable} "${libs}" "${headers}" owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()
