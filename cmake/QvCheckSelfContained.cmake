# Checks that a program or library built by qv_self_contained loads no C++ run time of the system:
# every library it names (readelf's NEEDED entries) is one of the C libraries, or a sanitizer's run
# time in a sanitizer build. A C++ shared library among them (one that links libstdc++) would load
# the system's run time beside the target's own copy.
execute_process(COMMAND readelf -d ${FILE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${out}")
set(others)
foreach(entry ${entries})
  string(REGEX REPLACE ".*\\[([^]]*)\\].*" "\\1" name "${entry}")
  if(NOT name MATCHES "^(libc|libm|libdl|librt|libpthread|ld-linux-x86-64|ld-linux-aarch64|libasan|libubsan)\\.so")
    list(APPEND others ${name})
  endif()
endforeach()
if(others)
  message(FATAL_ERROR "${FILE} loads [${others}]: it would take the system's C++ run time beside its own copy")
endif()
