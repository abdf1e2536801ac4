# README's registry example, copied as a user copies it, must be a complete file: with it,
# vantor-mathinfo reports the portable code for the registry switch's sake, and nothing is
# warned about. EXE is vantor-mathinfo, README the file, WORK_DIR a scratch folder.
cmake_minimum_required(VERSION 3.25)
file(READ ${README} text)
# The fenced block that holds "DisableMathSIMD".
string(REGEX MATCH "```\n([^`]*DisableMathSIMD[^`]*)```" block "${text}")
if(NOT block)
  message(FATAL_ERROR "no registry example in ${README}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/registry.reg "${CMAKE_MATCH_1}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTOR_CPU=pentium-4
                        VANTOR_REGISTRY=${WORK_DIR}/registry.reg ${EXE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR
   NOT out MATCHES "\nSelection state: 0 [^\n]*\n  because the registry switch")
  message(FATAL_ERROR "README's registry example did not work as it stands (${rc}):\n"
                      "${CMAKE_MATCH_1}\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "README's registry example keeps the portable code, without a warning")
