# Runs a parser generator and keeps the build log clean: its output is shown only when it fails,
# or when it reports an error or a grammar warning of its own.
execute_process(COMMAND ${TOOL} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(FILTER STREQUAL "antlr3")
  # The Debian antlr3 tool prints string-template noise for C targets; it is not about the grammar.
  string(REGEX REPLACE "warning\\(24\\):[^\n]*\n?" "" all "${all}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${rc}):\n${all}")
endif()
if(all MATCHES "[Ee]rror")
  message(FATAL_ERROR "${TOOL} reported errors:\n${all}")
endif()
string(STRIP "${all}" all)
if(all AND NOT FILTER STREQUAL "pccts")
  message("${all}")
endif()
