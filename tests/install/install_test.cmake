# The math library as a user gets it from the build in BUILD_DIR, one of two ways:
#   MODE=install  `cmake --install` of its two components into a fresh prefix
#   MODE=deb      `cpack` (as `make package` runs it), the two .deb files unpacked with
#                 dpkg-deb into a scratch root, each first on its own to see what it holds
# Then, against that prefix only: what landed there, the shared library's name and exports,
# the consumer program built through pkg-config and through find_package(VantorMath), the
# package's version rule, and vantor-mathinfo.
cmake_minimum_required(VERSION 3.25)
foreach(var MODE BUILD_DIR WORK_DIR SOURCE_DIR LIBDIR C_COMPILER GENERATOR MAKE_PROGRAM VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_test.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (tools/install-deps installs it)")
endif()
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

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

# expect_files(<root> <yes|no> files...): each file is (yes) or is not (no) under root.
function(expect_files root want)
  foreach(file ${ARGN})
    if(want AND NOT EXISTS ${root}/${file} AND NOT IS_SYMLINK ${root}/${file})
      message(FATAL_ERROR "missing from ${root}: ${file}")
    elseif(NOT want AND (EXISTS ${root}/${file} OR IS_SYMLINK ${root}/${file}))
      message(FATAL_ERROR "${root} should not hold ${file}")
    endif()
  endforeach()
endfunction()

set(runtime_files ${LIBDIR}/libvantor-math.so.${major} ${LIBDIR}/libvantor-math.so.${VERSION})
set(dev_files include/vantor/vantor_math.h include/vantor/vantor_math_ops.h
              ${LIBDIR}/libvantor-math.so ${LIBDIR}/libvantor-math.a bin/vantor-mathinfo
              ${LIBDIR}/pkgconfig/vantor-math.pc ${LIBDIR}/cmake/VantorMath/VantorMathConfig.cmake
              ${LIBDIR}/cmake/VantorMath/VantorMathConfigVersion.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(MODE STREQUAL "install")
  set(prefix ${WORK_DIR}/prefix)
  message(STATUS "Installing the math_runtime and math_dev components into ${prefix}")
  foreach(component math_runtime math_dev)
    run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
        --component ${component})
  endforeach()
elseif(MODE STREQUAL "deb")
  find_program(DPKG_DEB dpkg-deb REQUIRED)
  if(NOT CPACK)
    message(FATAL_ERROR "install_test.cmake needs -DCPACK=... in deb mode")
  endif()
  message(STATUS "Building the Debian packages into ${WORK_DIR}/debs")
  run(ignored ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/debs)
  file(GLOB debs RELATIVE ${WORK_DIR}/debs ${WORK_DIR}/debs/*.deb)
  list(SORT debs)
  set(runtime_deb "")
  set(dev_deb "")
  foreach(deb ${debs})
    if(deb MATCHES "^libvantor-math${major}_${VERSION}_[a-z0-9]+\\.deb$")
      set(runtime_deb ${deb})
    elseif(deb MATCHES "^libvantor-math-dev_${VERSION}_[a-z0-9]+\\.deb$")
      set(dev_deb ${deb})
    endif()
  endforeach()
  list(LENGTH debs count)
  if(NOT count EQUAL 2 OR NOT runtime_deb OR NOT dev_deb)
    message(FATAL_ERROR "expected libvantor-math${major}_${VERSION}_<arch>.deb and "
                        "libvantor-math-dev_${VERSION}_<arch>.deb, got: ${debs}")
  endif()
  # Each package on its own: the runtime holds the shared library only, -dev the rest.
  foreach(kind runtime dev)
    run(ignored ${DPKG_DEB} -x ${WORK_DIR}/debs/${${kind}_deb} ${WORK_DIR}/only-${kind})
  endforeach()
  expect_files(${WORK_DIR}/only-runtime/usr yes ${runtime_files})
  expect_files(${WORK_DIR}/only-runtime/usr no ${dev_files})
  expect_files(${WORK_DIR}/only-dev/usr yes ${dev_files})
  expect_files(${WORK_DIR}/only-dev/usr no ${runtime_files})
  run(depends ${DPKG_DEB} -f ${WORK_DIR}/debs/${dev_deb} Depends)
  if(NOT depends MATCHES "(^|, )libvantor-math${major} \\(= ${VERSION}\\)(,|$)")
    message(FATAL_ERROR "${dev_deb} should depend on libvantor-math${major} (= ${VERSION}): "
                        "${depends}")
  endif()
  set(prefix ${WORK_DIR}/root/usr)
  foreach(deb ${runtime_deb} ${dev_deb})
    run(ignored ${DPKG_DEB} -x ${WORK_DIR}/debs/${deb} ${WORK_DIR}/root)
  endforeach()
  message(STATUS "Unpacked ${runtime_deb} and ${dev_deb} into ${WORK_DIR}/root")
else()
  message(FATAL_ERROR "MODE is install or deb, not ${MODE}")
endif()
expect_files(${prefix} yes ${runtime_files} ${dev_files})

# The shared library's name carries the major version.
find_program(READELF readelf REQUIRED)
run(dynamic ${READELF} -d ${prefix}/${LIBDIR}/libvantor-math.so)
if(NOT dynamic MATCHES "Library soname: \\[libvantor-math\\.so\\.${major}\\]")
  message(FATAL_ERROR "the shared library's SONAME is not libvantor-math.so.${major}:\n${dynamic}")
endif()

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
# The one exported variable: the live table's address.
file(STRINGS ${prefix}/include/vantor/vantor_math.h lines
     REGEX "^extern const [A-Za-z_][A-Za-z0-9_]*\\* const [A-Za-z_][A-Za-z0-9_]*;")
foreach(line IN LISTS lines)
  if(line MATCHES "^extern const [A-Za-z_][A-Za-z0-9_]*\\* const ([A-Za-z_][A-Za-z0-9_]*);")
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
foreach(name SelectMathImplementations Mat4Multiply Vec3Normalize NearlyEqual ProcessorSupports
             MathLibraryVersion MathDispatch)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "the shared library does not export ${name}")
  endif()
endforeach()

# pkg-config, reading only this prefix's file: compile and link as the header says a user
# does, as strict C99.
set(pc_env PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig)
run(modversion ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --modversion vantor-math)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${modversion}, the header ${VERSION}")
endif()
run(cflags ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags vantor-math)
run(libs ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --libs vantor-math)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
message(STATUS "pkg-config: ${cflags} | ${libs}")
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
# Three builds of the consumer: as C; as C without position-independent code, where the
# program holds its own copy of MathDispatch (a copy relocation) and must still see the table
# the library writes; and as C++. Each runs as it comes and with the registry switch set.
set(strict -Wall -Wextra -pedantic -Werror ${consumer_flags} ${cflags})
set(consumer_src ${SOURCE_DIR}/consumer/consumer.c)
run(ignored ${C_COMPILER} -std=c99 ${strict} ${consumer_src} -o ${WORK_DIR}/consumer_pkgconfig
    ${libs})
run(ignored ${C_COMPILER} -std=c99 -fno-pie -no-pie ${strict} ${consumer_src}
    -o ${WORK_DIR}/consumer_nopie ${libs})
find_program(READELF readelf REQUIRED)
run(relocations ${READELF} -rW ${WORK_DIR}/consumer_nopie)
if(NOT relocations MATCHES "R_X86_64_COPY[^\n]* MathDispatch")
  message(FATAL_ERROR "the consumer built without -fpie has no copy of MathDispatch; "
                      "the test no longer covers that case:\n${relocations}")
endif()
set(consumers consumer_pkgconfig consumer_nopie)
if(CXX_COMPILER)
  run(ignored ${CXX_COMPILER} -x c++ -std=c++17 ${strict} ${consumer_src} -x none
      -o ${WORK_DIR}/consumer_cxx ${libs})
  list(APPEND consumers consumer_cxx)
endif()
foreach(consumer ${consumers})
  run(said ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
      ${WORK_DIR}/${consumer})
  message(STATUS "${consumer}: ${said}")
  run(said ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
      VANTOR_REGISTRY=${SOURCE_DIR}/registry/disable_dword.reg ${WORK_DIR}/${consumer} disabled)
  message(STATUS "${consumer}, registry switch set: ${said}")
endforeach()

# find_package(VantorMath): a separate project that searches this prefix and nothing else
# (so the build tools are named, not searched for).
set(find_only_prefix -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
    -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_CMAKE_ENVIRONMENT_PATH=OFF -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer-build
    -G ${GENERATOR} ${find_only_prefix} -DVANTOR_REQUEST=${major}.0
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-build)
foreach(kind shared static)
  run(said ${WORK_DIR}/consumer-build/consumer_${kind})
  message(STATUS "find_package build (${kind}): ${said}")
endforeach()
# The package serves its own major version only: neither the next nor an older one.
if(MODE STREQUAL "install")
  math(EXPR next "${major} + 1")
  set(requests ${next}.0)
  if(major GREATER 0)
    math(EXPR previous "${major} - 1")
    list(APPEND requests ${previous}.0)
  endif()
  foreach(request ${requests})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer
                            -B ${WORK_DIR}/consumer-${request} -G ${GENERATOR} ${find_only_prefix}
                            -DVANTOR_REQUEST=${request} -DCMAKE_C_COMPILER=${C_COMPILER}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "version: ${VERSION}")
      message(FATAL_ERROR "find_package(VantorMath ${request}) should refuse ${VERSION}:\n"
                          "${out}\n${err}")
    endif()
  endforeach()
endif()

run(said ${prefix}/bin/vantor-mathinfo)
if(NOT said MATCHES "Selection state: [0-9]+ ")
  message(FATAL_ERROR "installed vantor-mathinfo did not report a state:\n${said}")
endif()
run(said ${prefix}/bin/vantor-mathinfo --version)
if(NOT said STREQUAL "vantor-mathinfo ${VERSION}")
  message(FATAL_ERROR "vantor-mathinfo --version said \"${said}\", not vantor-mathinfo ${VERSION}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "The ${MODE} package works; ${WORK_DIR} removed")
