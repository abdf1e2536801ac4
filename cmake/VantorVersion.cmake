# The project's version is the math library's, kept in one place: the VANTOR_MATH_VERSION_*
# macros of math/vantor_math.h. Sets VANTOR_VERSION ("major.minor.patch") for project().
cmake_path(SET _vantor_header NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../math/vantor_math.h)
file(STRINGS ${_vantor_header} _vantor_version_lines
     REGEX "^#define VANTOR_MATH_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
set(VANTOR_VERSION "")
foreach(_part MAJOR MINOR PATCH)
  if(NOT _vantor_version_lines MATCHES "VANTOR_MATH_VERSION_${_part} +([0-9]+)")
    message(FATAL_ERROR "math/vantor_math.h defines no VANTOR_MATH_VERSION_${_part}")
  endif()
  string(APPEND VANTOR_VERSION ".${CMAKE_MATCH_1}")
endforeach()
string(SUBSTRING "${VANTOR_VERSION}" 1 -1 VANTOR_VERSION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vantor_header})
