# Generated recognizers: the sources are made at build time and never committed.
#
#   add_antlr3_grammar(<target> <grammar.g>...)   ANTLR 3 tool to C, linked with libantlr3c
#   add_pccts_grammar(<target> <grammar.g> PARSER <Class> [LEXER <Class>] [TOKENS <file.h>] [K <n>] [AST])
#                                                  PCCTS antlr/dlg to C++, with the PCCTS support sources
#   add_byacc_grammar(<target> <grammar.y> [PREFIX <p>] [CXX])
#                                                  byacc LALR(1) parser
#   add_flex_scanner(<target> <scanner.l>)         flex scanner in C (its options live in the .l file)
#   add_bison_grammar(<target> <grammar.y>)        bison LALR(1) parser in C; reduce/reduce conflicts fail
# Each adds the generated sources to an existing target and puts their folder on its include path.

find_program(QV_ANTLR3 antlr3)
find_program(QV_PCCTS_ANTLR antlr)
find_program(QV_PCCTS_DLG dlg)
find_program(QV_BYACC byacc)
find_program(QV_FLEX flex)
find_program(QV_BISON bison)
find_path(QV_ANTLR3C_INCLUDE antlr3.h)
find_library(QV_ANTLR3C_LIB antlr3c)
find_path(QV_PCCTS_INCLUDE pccts/AParser.h)

set(QV_GRAMMAR_RUNNER ${CMAKE_CURRENT_LIST_DIR}/QvRunTool.cmake)

function(add_antlr3_grammar target)
  if(NOT QV_ANTLR3 OR NOT QV_ANTLR3C_LIB)
    message(FATAL_ERROR "antlr3 and libantlr3c are needed (scripts/setup installs them)")
  endif()
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_antlr3)
  file(MAKE_DIRECTORY ${outdir})
  set(sources)
  foreach(g ${ARGN})
    get_filename_component(gpath ${g} ABSOLUTE)
    file(STRINGS ${gpath} decl REGEX "^[ \t]*((lexer|parser|tree)[ \t]+)?grammar[ \t]+[A-Za-z_0-9]+[ \t]*;" LIMIT_COUNT 1)
    if(NOT decl)
      message(FATAL_ERROR "${g}: no grammar declaration")
    endif()
    string(REGEX MATCH "grammar[ \t]+([A-Za-z_0-9]+)" _ "${decl}")
    set(name ${CMAKE_MATCH_1})
    if(decl MATCHES "^[ \t]*(lexer|parser|tree)[ \t]+grammar")
      set(outs ${outdir}/${name}.c ${outdir}/${name}.h)
    else()
      set(outs ${outdir}/${name}Lexer.c ${outdir}/${name}Lexer.h ${outdir}/${name}Parser.c ${outdir}/${name}Parser.h)
    endif()
    # Token vocabularies (tokenVocab = X; reads X.tokens) beside the grammar are found in the
    # output folder. The tool runs in the grammar's folder so that the recognizers report the
    # grammar's plain file name.
    get_filename_component(gdir ${gpath} DIRECTORY)
    get_filename_component(gfile ${gpath} NAME)
    file(GLOB vocabularies ${gdir}/*.tokens)
    set(copy_vocabularies)
    foreach(vocabulary ${vocabularies})
      list(APPEND copy_vocabularies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${vocabulary} ${outdir})
    endforeach()
    add_custom_command(OUTPUT ${outs}
      ${copy_vocabularies}
      COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_ANTLR3} "-DARGS=-o;${outdir};-fo;${outdir};-lib;${outdir};${gfile}"
              -DFILTER=antlr3 -P ${QV_GRAMMAR_RUNNER}
      WORKING_DIRECTORY ${gdir}
      DEPENDS ${gpath} ${sources} ${vocabularies}
      COMMENT "antlr3 ${g}"
      VERBATIM)
    list(APPEND sources ${outs})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.c$")
  set_source_files_properties(${sources} PROPERTIES GENERATED TRUE LANGUAGE C COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${outdir} ${QV_ANTLR3C_INCLUDE})
  target_link_libraries(${target} PUBLIC ${QV_ANTLR3C_LIB})
endfunction()

# The PCCTS C++ support sources, compiled once and shared by every PCCTS grammar.
function(qv_pccts_support)
  if(TARGET qv_pccts_support)
    return()
  endif()
  add_library(qv_pccts_support STATIC
    ${QV_PCCTS_INCLUDE}/pccts/AParser.cpp
    ${QV_PCCTS_INCLUDE}/pccts/ATokenBuffer.cpp
    ${QV_PCCTS_INCLUDE}/pccts/DLexerBase.cpp
    ${QV_PCCTS_INCLUDE}/pccts/ASTBase.cpp
    ${QV_PCCTS_INCLUDE}/pccts/PCCTSAST.cpp)
  set_target_properties(qv_pccts_support PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)
  target_include_directories(qv_pccts_support SYSTEM PUBLIC ${QV_PCCTS_INCLUDE}/pccts)
  target_compile_definitions(qv_pccts_support PUBLIC PCCTS_USE_NAMESPACE_STD)
  target_compile_options(qv_pccts_support PRIVATE -w)
  # The PCCTS run-time sources each define their own ANTLRTokenType: they cannot share a unity file.
  set_target_properties(qv_pccts_support PROPERTIES UNITY_BUILD OFF)
endfunction()

function(add_pccts_grammar target grammar)
  cmake_parse_arguments(P "AST" "PARSER;LEXER;TOKENS;K" "" ${ARGN})
  if(NOT QV_PCCTS_ANTLR OR NOT QV_PCCTS_DLG OR NOT QV_PCCTS_INCLUDE)
    message(FATAL_ERROR "pccts (antlr, dlg) is needed (scripts/setup installs it)")
  endif()
  if(NOT P_PARSER)
    message(FATAL_ERROR "add_pccts_grammar(${target}): PARSER <class> is required")
  endif()
  if(NOT P_LEXER)
    set(P_LEXER ${P_PARSER}Lexer)
  endif()
  if(NOT P_TOKENS)
    set(P_TOKENS ${P_PARSER}Tokens.h)
  endif()
  if(NOT P_K)
    set(P_K 1)
  endif()
  qv_pccts_support()
  get_filename_component(gpath ${grammar} ABSOLUTE)
  get_filename_component(gbase ${grammar} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_${P_PARSER}_pccts)
  file(MAKE_DIRECTORY ${outdir})
  set(antlr_args -CC -k ${P_K} -o ${outdir} -ft ${P_TOKENS} -fl ${P_PARSER}.dlg)
  if(P_AST)
    list(APPEND antlr_args -gt)
  endif()
  list(APPEND antlr_args ${gpath})
  set(parser_outs ${outdir}/${gbase}.cpp ${outdir}/${P_PARSER}.cpp ${outdir}/${P_PARSER}.h
                  ${outdir}/${P_TOKENS} ${outdir}/${P_PARSER}.dlg)
  add_custom_command(OUTPUT ${parser_outs}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_PCCTS_ANTLR} "-DARGS=${antlr_args}" -DFILTER=pccts -P ${QV_GRAMMAR_RUNNER}
    DEPENDS ${gpath}
    COMMENT "pccts antlr ${grammar}"
    VERBATIM)
  set(lexer_outs ${outdir}/${P_LEXER}.cpp ${outdir}/${P_LEXER}.h)
  add_custom_command(OUTPUT ${lexer_outs}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_PCCTS_DLG}
            "-DARGS=-C2;-CC;-cl;${P_LEXER};-o;${outdir};${outdir}/${P_PARSER}.dlg"
            -DFILTER=pccts -P ${QV_GRAMMAR_RUNNER}
    DEPENDS ${outdir}/${P_PARSER}.dlg
    COMMENT "pccts dlg ${P_PARSER}.dlg"
    VERBATIM)
  set(sources ${outdir}/${gbase}.cpp ${outdir}/${P_PARSER}.cpp ${outdir}/${P_LEXER}.cpp)
  # g++ 12 with -fsanitize=undefined miscompiles the DLG lexer's call through its table of member
  # function pointers (it reads a wrong state index); AddressSanitizer still covers these files.
  set_source_files_properties(${sources} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w;-fno-sanitize=undefined")
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${outdir})
  target_link_libraries(${target} PUBLIC qv_pccts_support)
endfunction()

function(add_byacc_grammar target grammar)
  cmake_parse_arguments(Y "CXX" "PREFIX" "" ${ARGN})
  if(NOT QV_BYACC)
    message(FATAL_ERROR "byacc is needed (scripts/setup installs it)")
  endif()
  if(NOT Y_PREFIX)
    set(Y_PREFIX yy)
  endif()
  get_filename_component(gpath ${grammar} ABSOLUTE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_byacc)
  file(MAKE_DIRECTORY ${outdir})
  set(outs ${outdir}/${Y_PREFIX}.tab.c ${outdir}/${Y_PREFIX}.tab.h)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_BYACC} "-DARGS=-d;-b;${outdir}/${Y_PREFIX};-p;${Y_PREFIX};${gpath}"
            -DFILTER=byacc -P ${QV_GRAMMAR_RUNNER}
    DEPENDS ${gpath}
    COMMENT "byacc ${grammar}"
    VERBATIM)
  set(src ${outdir}/${Y_PREFIX}.tab.c)
  if(Y_CXX)
    set_source_files_properties(${src} PROPERTIES GENERATED TRUE LANGUAGE CXX COMPILE_OPTIONS "-w")
  else()
    set_source_files_properties(${src} PROPERTIES GENERATED TRUE LANGUAGE C COMPILE_OPTIONS "-w")
  endif()
  target_sources(${target} PRIVATE ${src})
  target_include_directories(${target} SYSTEM PUBLIC ${outdir})
endfunction()

function(add_flex_scanner target scanner)
  if(NOT QV_FLEX)
    message(FATAL_ERROR "flex is needed (scripts/setup installs it)")
  endif()
  get_filename_component(spath ${scanner} ABSOLUTE)
  get_filename_component(sbase ${scanner} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_flex)
  file(MAKE_DIRECTORY ${outdir})
  set(out ${outdir}/${sbase}.c)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_FLEX} "-DARGS=-o;${out};${spath}" -DFILTER=flex -DOUTPUT=${out}
            -P ${QV_GRAMMAR_RUNNER}
    DEPENDS ${spath}
    COMMENT "flex ${scanner}"
    VERBATIM)
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE LANGUAGE C COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${out})
endfunction()

function(add_bison_grammar target grammar)
  if(NOT QV_BISON)
    message(FATAL_ERROR "bison is needed (scripts/setup installs it)")
  endif()
  get_filename_component(gpath ${grammar} ABSOLUTE)
  get_filename_component(gbase ${grammar} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_bison)
  file(MAKE_DIRECTORY ${outdir})
  set(outs ${outdir}/${gbase}.c ${outdir}/${gbase}.h)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${QV_BISON}
            "-DARGS=-Werror=conflicts-rr;-Werror=conflicts-sr;-o;${outdir}/${gbase}.c;--defines=${outdir}/${gbase}.h;${gpath}"
            -DFILTER=bison -P ${QV_GRAMMAR_RUNNER}
    DEPENDS ${gpath}
    COMMENT "bison ${grammar}"
    VERBATIM)
  set_source_files_properties(${outdir}/${gbase}.c PROPERTIES GENERATED TRUE LANGUAGE C COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${outdir}/${gbase}.c)
  target_include_directories(${target} SYSTEM PRIVATE ${outdir})
endfunction()
