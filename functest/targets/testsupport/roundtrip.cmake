# Runs PROGRAM with ARGS, which loads IMAGE into the target and saves it back to SAVED: the exit code
# must be 0 and SAVED must equal IMAGE.
file(REMOVE "${SAVED}")
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit code ${code}, expected 0\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${IMAGE}" "${SAVED}" RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the saved block differs from the loaded one\n${out}")
endif()
message("${out}")
