# Runs vantor-mathinfo with VANTOR_CPU=CPU and VANTOR_REGISTRY=REGISTRY and checks the
# selection state it reports (STATE) and, when X86 is 1, that slots 0 to 7 hold the x86
# tier, and that the report explains the state. With UNKNOWN_CPU, checks that the unknown name
# is a warning (exit 0) and that the host is used.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTOR_CPU=${CPU} VANTOR_REGISTRY=${REGISTRY}
                        ${EXE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vantor-mathinfo failed (${rc}):\n${out}\n${err}")
endif()
if(UNKNOWN_CPU)
  # A warning, once, and the run goes on with the host: never called an error.
  string(REGEX MATCHALL "names no known processor" warnings "${err}")
  list(LENGTH warnings count)
  if(NOT err MATCHES "^vantor: warning: VANTOR_CPU=\"${CPU}\" names no known processor" OR
     NOT count EQUAL 1 OR err MATCHES "error" OR
     NOT out MATCHES "\nProcessor: host \\(VANTOR_CPU=\"${CPU}\" names no known processor")
    message(FATAL_ERROR "unknown VANTOR_CPU not warned about once or not replaced by host:\n"
                        "${out}\n${err}")
  endif()
  return()
endif()
if(NOT out MATCHES "\nSelection state: ${STATE} \\([^\n]*\n  because [^\n]+\n")
  message(FATAL_ERROR "expected selection state ${STATE} and its reason:\n${out}\n${err}")
endif()
if(DEFINED BECAUSE AND NOT out MATCHES "\n  because ${BECAUSE}")
  message(FATAL_ERROR "expected the reason \"${BECAUSE}\":\n${out}")
endif()
# The summary counts all 57 slots.
if(NOT out MATCHES "\nSlots \\(([^)]*)\\):\n")
  message(FATAL_ERROR "no slot summary:\n${out}")
endif()
string(REGEX MATCHALL "[0-9]+ " numbers "${CMAKE_MATCH_1}")
set(total 0)
foreach(n IN LISTS numbers)
  math(EXPR total "${total} + ${n}")
endforeach()
if(NOT total EQUAL 57)
  message(FATAL_ERROR "the slot summary counts ${total} slots, not 57:\n${out}")
endif()
foreach(slot RANGE 0 7)
  if(out MATCHES "\n +${slot}  [A-Za-z0-9]+ +x86\n")
    set(is_x86 1)
  else()
    set(is_x86 0)
  endif()
  if(NOT is_x86 EQUAL X86)
    message(FATAL_ERROR "slot ${slot}: expected x86 tier = ${X86}:\n${out}")
  endif()
endforeach()
message(STATUS "state ${STATE} as expected")
