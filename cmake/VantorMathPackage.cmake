# The math library as a package. The shared library exports only the public C API; the
# install rules put the headers, both libraries, vantor-mathinfo, a pkg-config file and a
# CMake package (find_package(VantorMath), targets Vantor::math and Vantor::math_static)
# under the prefix, in two components: "math_runtime", the shared library a program needs to
# run, and "math_dev", everything else a developer builds with. Included from
# math/CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(VANTOR_MATH_HEADERS ${PROJECT_SOURCE_DIR}/math/vantor_math.h
                        ${PROJECT_SOURCE_DIR}/math/vantor_math_ops.h)

# ---- Exported symbols: every function the public header declares, nothing else ----------
# A declaration starts a line with its return type: "Mat4* Mat4Multiply(", "int NearlyEqual(".
set(_vantor_exports "")
file(STRINGS ${PROJECT_SOURCE_DIR}/math/vantor_math.h _vantor_lines
     REGEX "^[A-Za-z_][A-Za-z0-9_]*\\*? [A-Za-z_][A-Za-z0-9_]*\\(")
foreach(_line IN LISTS _vantor_lines)
  if(_line MATCHES "^[A-Za-z_][A-Za-z0-9_]*\\*? ([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND _vantor_exports ${CMAKE_MATCH_1})
  endif()
endforeach()
# And the one variable, the live table's address (MathDispatch).
file(STRINGS ${PROJECT_SOURCE_DIR}/math/vantor_math.h _vantor_lines
     REGEX "^extern const [A-Za-z_][A-Za-z0-9_]*\\* const [A-Za-z_][A-Za-z0-9_]*;")
foreach(_line IN LISTS _vantor_lines)
  if(_line MATCHES "^extern const [A-Za-z_][A-Za-z0-9_]*\\* const ([A-Za-z_][A-Za-z0-9_]*);")
    list(APPEND _vantor_exports ${CMAKE_MATCH_1})
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/math/vantor_math_ops.h _vantor_lines
     REGEX "^MATH_OP\\([^,]+, [A-Za-z0-9_]+,")
foreach(_line IN LISTS _vantor_lines)
  if(_line MATCHES "^MATH_OP\\([^,]+, ([A-Za-z0-9_]+),")
    list(APPEND _vantor_exports ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES _vantor_exports)
list(SORT _vantor_exports)
list(JOIN _vantor_exports ";\n    " _vantor_export_lines)
set(VANTOR_MATH_VERSION_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/vantor_math.map)
file(CONFIGURE OUTPUT ${VANTOR_MATH_VERSION_SCRIPT}
     CONTENT "/* Generated from vantor_math.h: the shared library's exported symbols. */\n{\n  global:\n    ${_vantor_export_lines};\n  local: *;\n};\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTOR_MATH_HEADERS})
target_link_options(vantor_math PRIVATE "LINKER:--version-script=${VANTOR_MATH_VERSION_SCRIPT}")
set_property(TARGET vantor_math APPEND PROPERTY LINK_DEPENDS ${VANTOR_MATH_VERSION_SCRIPT})

# ---- Install -----------------------------------------------------------------------------
set(VANTOR_MATH_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VantorMath)
set_target_properties(vantor_math PROPERTIES EXPORT_NAME math)
set_target_properties(vantor_math_static PROPERTIES EXPORT_NAME math_static)
# The static library carries C++ code (the registry reader): a C program linking it needs
# the C++ runtime too.
target_link_libraries(vantor_math_static INTERFACE stdc++)

install(TARGETS vantor_math vantor_math_static EXPORT VantorMathTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT math_runtime
                NAMELINK_COMPONENT math_dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT math_dev)
install(TARGETS vantor_mathinfo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT math_dev)
install(FILES ${VANTOR_MATH_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantor
        COMPONENT math_dev)
install(EXPORT VantorMathTargets NAMESPACE Vantor:: DESTINATION ${VANTOR_MATH_CMAKE_DIR}
        COMPONENT math_dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantorMathConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/VantorMathConfig.cmake
                              INSTALL_DESTINATION ${VANTOR_MATH_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VantorMathConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VantorMathConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VantorMathConfigVersion.cmake
        DESTINATION ${VANTOR_MATH_CMAKE_DIR} COMPONENT math_dev)

# The pkg-config file finds the prefix from its own place, so an install with
# `cmake --install --prefix` elsewhere still works.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VANTOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VANTOR_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(VANTOR_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _vantor_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" _vantor_up "${_vantor_up}")
  set(VANTOR_PC_PREFIX "\${pcfiledir}/${_vantor_up}")
  set(VANTOR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VANTOR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantor-math.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/vantor-math.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantor-math.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT math_dev)

# The licence, as Debian places it: one copyright file per package.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvantor-math${PROJECT_VERSION_MAJOR}
        RENAME copyright COMPONENT math_runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvantor-math-dev
        RENAME copyright COMPONENT math_dev)
