# Installs the "math" component of the build in BUILD_DIR into a fresh prefix under
# WORK_DIR, checks what landed there, and builds the consumer program against it twice:
# through pkg-config and through find_package(VantorMath).
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR WORK_DIR SOURCE_DIR LIBDIR C_COMPILER GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_test.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (tools/install-deps installs it)")
endif()

# run(<output variable> command...): runs a command, fails the test when it fails.
# Every command runs without a registry file, so that the user's own settings do not count.
function(run out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTOR_REGISTRY=${WORK_DIR}/none.reg ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
message(STATUS "Installing the math component into ${prefix}")
run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component math)

foreach(file include/vantor/vantor_math.h include/vantor/vantor_math_ops.h
             ${LIBDIR}/libvantor-math.so ${LIBDIR}/libvantor-math.a bin/vantor-mathinfo
             ${LIBDIR}/pkgconfig/vantor-math.pc ${LIBDIR}/cmake/VantorMath/VantorMathConfig.cmake
             ${LIBDIR}/cmake/VantorMath/VantorMathConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The shared library exports exactly the functions the installed header declares.
find_program(NM nm REQUIRED)
run(symbols ${NM} -D --defined-only ${prefix}/${LIBDIR}/libvantor-math.so)
file(STRINGS ${prefix}/include/vantor/vantor_math.h lines
     REGEX "^[A-Za-z_][A-Za-z0-9_]*\\*? [A-Za-z_][A-Za-z0-9_]*\\(")
set(declared "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]*\\*? ([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND declared ${CMAKE_MATCH_1})
  endif()
endforeach()
string(REPLACE "\n" ";" symbols "${symbols}")
set(exported "")
foreach(line IN LISTS symbols)
  if(line MATCHES " [TtWwDdBbRrVv] ([^ ]+)$")
    set(name ${CMAKE_MATCH_1})
    list(APPEND exported ${name})
    if(NOT name IN_LIST declared)
      message(FATAL_ERROR "the shared library exports ${name}, which the header does not declare")
    endif()
  endif()
endforeach()
foreach(name SelectMathImplementations Mat4Multiply Vec3Normalize NearlyEqual ProcessorSupports)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "the shared library does not export ${name}")
  endif()
endforeach()

# pkg-config: compile and link as the header says a user does.
set(pc_env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
run(cflags ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags vantor-math)
run(libs ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --libs vantor-math)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
message(STATUS "pkg-config: ${cflags} | ${libs}")
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
run(ignored ${C_COMPILER} -std=c99 -pedantic-errors -Wall -Wextra -Werror ${consumer_flags} ${cflags}
    ${SOURCE_DIR}/consumer/consumer.c -o ${WORK_DIR}/consumer_pkgconfig ${libs})
run(said ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
    ${WORK_DIR}/consumer_pkgconfig)
message(STATUS "pkg-config build: ${said}")

# find_package(VantorMath): a separate project, configured against the prefix.
run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer-build
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-build)
foreach(kind shared static)
  run(said ${WORK_DIR}/consumer-build/consumer_${kind})
  message(STATUS "find_package build (${kind}): ${said}")
endforeach()

run(said ${prefix}/bin/vantor-mathinfo)
if(NOT said MATCHES "Selection state: [0-4] ")
  message(FATAL_ERROR "installed vantor-mathinfo did not report a state:\n${said}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "Installed package works; temporary prefix removed")
