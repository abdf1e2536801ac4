# Runs vantor-mathinfo with VANTOR_CPU=CPU and VANTOR_REGISTRY=REGISTRY and checks the
# selection state it reports (STATE) and, when X86 is 1, that slots 0 to 7 hold the x86
# tier. With UNKNOWN_CPU, checks that the unknown name is an error that falls back to host.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTOR_CPU=${CPU} VANTOR_REGISTRY=${REGISTRY}
                        ${EXE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vantor-mathinfo failed (${rc}):\n${out}\n${err}")
endif()
if(UNKNOWN_CPU)
  if(NOT err MATCHES "VANTOR_CPU=\"${CPU}\" names no known processor" OR
     NOT out MATCHES "\nProcessor: host\n")
    message(FATAL_ERROR "unknown VANTOR_CPU not reported or not replaced by host:\n${out}\n${err}")
  endif()
  return()
endif()
if(NOT out MATCHES "\nSelection state: ${STATE} \\(")
  message(FATAL_ERROR "expected selection state ${STATE}:\n${out}\n${err}")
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
