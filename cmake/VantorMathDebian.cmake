# `make package` (cpack): the math library as two Debian packages, from the install
# components of VantorMathPackage.cmake:
#   libvantor-math<major>  the shared library ("math_runtime")
#   libvantor-math-dev     header, static library, pkg-config and CMake files, vantor-mathinfo
#                          ("math_dev"), depending on the exact same runtime package
# Included from the top-level CMakeLists.txt in a build of our own only.
set(VANTOR_DEB_RUNTIME libvantor-math${PROJECT_VERSION_MAJOR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor-math)
set(CPACK_PACKAGE_VENDOR "the Vantor developers")
set(CPACK_PACKAGE_CONTACT "the Vantor developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Single-precision 3D math (vectors, matrices, quaternions, planes) with per-processor dispatch")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL math_runtime math_dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_MATH_RUNTIME_PACKAGE_NAME ${VANTOR_DEB_RUNTIME})
set(CPACK_DEBIAN_MATH_RUNTIME_PACKAGE_SECTION libs)
# The long descriptions; the first line of each package's is the summary above.
# CPack indents every line; "." separates paragraphs.
set(_vantor_about "Vectors, matrices, quaternions and planes for C and C++; 57 operations are
reached through a table filled at the first call with the portable, SSE, SSE2 or 3DNow!
code the processor allows.
.")
set(CPACK_DEBIAN_MATH_RUNTIME_DESCRIPTION "${_vantor_about}
This package holds the shared library libvantor-math.so.${PROJECT_VERSION_MAJOR}.")
set(CPACK_DEBIAN_MATH_DEV_PACKAGE_NAME libvantor-math-dev)
set(CPACK_DEBIAN_MATH_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_MATH_DEV_DESCRIPTION "${_vantor_about}
This package holds what programs are built with: the header vantor_math.h (its opening
comment is the manual), the static library, pkg-config and CMake files, and
vantor-mathinfo, which says what the library selects on this machine and why.")
set(CPACK_DEBIAN_MATH_DEV_PACKAGE_DEPENDS "${VANTOR_DEB_RUNTIME} (= ${PROJECT_VERSION})")
# A shlibs file, and ldconfig run on installing, so that the library is found at once.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Any later release of the same major version serves a program built against this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The C and C++ runtimes both packages need: measured by dpkg-shlibdeps where it is
# installed (dpkg-dev), else named without versions.
find_program(VANTOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VANTOR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_MATH_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  string(APPEND CPACK_DEBIAN_MATH_DEV_PACKAGE_DEPENDS ", libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
