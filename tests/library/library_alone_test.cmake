# Builds the math library without anything the demo or the tests need, in WORK_DIR:
#   MODE=top_level      the source tree VANTOR_SOURCE configured with VANTOR_DEMO=OFF and no
#                       build type; checks it builds Release, installs, and that the consumer
#                       program compiles against the install as strict C99 and runs
#   MODE=fetch_content  the user project subproject/ adds the source tree; its two programs
#                       link Vantor::math and Vantor::math_static and run
cmake_minimum_required(VERSION 3.25)
foreach(var MODE VANTOR_SOURCE WORK_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "library_alone_test.cmake needs -D${var}=...")
  endif()
endforeach()

# run(<output variable> command...): runs a command with pkg-config's search path emptied and
# no registry file; fails the test when it fails.
function(run out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=/nonexistent
                          VANTOR_REGISTRY=${WORK_DIR}/none.reg ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# Everything the rest of the project uses, made unfindable.
set(configure -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
foreach(package PkgConfig SDL2 PNG X11 GTest benchmark glm Eigen3)
  list(APPEND configure -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
if(LAUNCHER)
  list(APPEND configure -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}
       -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
set(consumer ${VANTOR_SOURCE}/tests/install/consumer/consumer.c)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(MODE STREQUAL "top_level")
  message(STATUS "Building the library alone in ${WORK_DIR}/build")
  run(ignored ${CMAKE_COMMAND} -S ${VANTOR_SOURCE} -B ${WORK_DIR}/build ${configure}
      -DVANTOR_DEMO=OFF -DVANTOR_TESTS=OFF)
  file(STRINGS ${WORK_DIR}/build/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT build_type STREQUAL "CMAKE_BUILD_TYPE:STRING=Release")
    message(FATAL_ERROR "no build type given should mean Release, not: ${build_type}")
  endif()
  if(EXISTS ${WORK_DIR}/build/app OR EXISTS ${WORK_DIR}/build/tests)
    message(FATAL_ERROR "VANTOR_DEMO=OFF still configured the demo or the tests")
  endif()
  run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  run(said ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)
  if(NOT said MATCHES "Install configuration: \"Release\"")
    message(FATAL_ERROR "the install is not the Release build:\n${said}")
  endif()
  # As README tells a user: the include folder, the library, and where it is at run time.
  set(prefix ${WORK_DIR}/prefix)
  run(ignored ${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror -I${prefix}/include/vantor
      ${consumer} -o ${WORK_DIR}/user -L${prefix}/lib -lvantor-math -lm -Wl,-rpath,${prefix}/lib)
  run(said ${WORK_DIR}/user)
  message(STATUS "C99 program against the install: ${said}")
elseif(MODE STREQUAL "fetch_content")
  message(STATUS "Building a user project that adds the library, in ${WORK_DIR}/build")
  run(ignored ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject -B ${WORK_DIR}/build
      ${configure} -DVANTOR_SOURCE=${VANTOR_SOURCE} -DCMAKE_BUILD_TYPE=
      -DVANTOR_USER_BUILD_TYPE=)
  run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  foreach(kind shared static)
    run(said ${WORK_DIR}/build/user_${kind})
    message(STATUS "${kind} library: ${said}")
  endforeach()
else()
  message(FATAL_ERROR "MODE is top_level or fetch_content, not ${MODE}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "The library alone (${MODE}) works; ${WORK_DIR} removed")
