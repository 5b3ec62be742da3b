# Read by cpack, through CPackProject.cmake, for a cross build's Debian
# package. dpkg-shlibdeps, as CPack runs it, looks for the programs'
# libraries among the build machine's own packages, where a cross build's C
# library is not: here it is run on the built programs with the cross
# toolchain's library folder, whose libc6-ARCH-cross package maps each
# library to the target's package (libc6:ARCH). Within a package of that one
# architecture the qualifier says nothing, so the Depends line is that of a
# native build, e.g. "libc6 (>= 2.36)".
#   CPACK_DRASK_CROSS_PROGRAMS     the programs the package holds, as built
#   CPACK_DRASK_CROSS_LIBRARIES    the cross toolchain's library folder
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${CPACK_TOPLEVEL_DIRECTORY}/cross-shlibdeps)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
execute_process(COMMAND dpkg-shlibdeps -O -l${CPACK_DRASK_CROSS_LIBRARIES} ${CPACK_DRASK_CROSS_PROGRAMS}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE substvars ERROR_VARIABLE said RESULT_VARIABLE status)
file(REMOVE_RECURSE ${work})
string(REGEX REPLACE "\n.*$" "" said "${said}")
if(NOT status EQUAL 0 OR NOT substvars MATCHES "^shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_DRASK_CROSS_PROGRAMS} failed (${status}): ${said}")
endif()
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} " " " CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
