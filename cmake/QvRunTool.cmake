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

if(FILTER STREQUAL "flex" AND OUTPUT)
  # flex's fast tables ("%option fast") end the transition table right after the end-of-buffer
  # state, whose row holds only its NUL entry. A NUL byte inside the text takes the machine into that
  # state, and the byte after it is then looked up up to 256 entries past the table's end. Entries
  # added there as zeros (check 0, next 0) match no byte but NUL, which is never looked up there,
  # so each such look-up fails as it should and the scanner goes on to its NUL handling.
  file(READ "${OUTPUT}" text)
  string(REGEX MATCH "yy_transition\\[([0-9]+)\\] =" declared "${text}")
  if(declared)
    math(EXPR padded "${CMAKE_MATCH_1} + 257")
    string(REPLACE "${declared}" "yy_transition[${padded}] =" text "${text}")
    file(WRITE "${OUTPUT}" "${text}")
  endif()
endif()
