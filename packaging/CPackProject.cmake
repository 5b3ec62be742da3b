# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): what must be
# known when the package is made rather than when the build is configured.
#
# The same commit packs the same bytes: every file and folder in the .deb
# and the zip carries one time, SOURCE_DATE_EPOCH, which cpack takes from
# the environment. Unless the caller has set it, it is the time of the
# source tree's last commit, read now, so that a new commit in the same
# build folder counts; in a source tree that is no git checkout, noon UTC of
# the newest CHANGELOG.md entry's date, as Debian's own tools take theirs
# from the package's changelog.
#   CPACK_DRASK_SOURCE_DIR   the project's source tree
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_DRASK_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS ${CPACK_DRASK_SOURCE_DIR}/CHANGELOG.md heading REGEX "^## [^ ]+ \\([0-9-]+\\)$" LIMIT_COUNT 1)
    if(NOT heading MATCHES "\\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      message(FATAL_ERROR "CHANGELOG.md has no dated entry to take the packages' time from")
    endif()
    # Days since 1970-01-01 of a proleptic Gregorian date (years from March).
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    set(year ${CMAKE_MATCH_1})
    if(month LESS_EQUAL 2)
      math(EXPR year "${year} - 1")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR yearOfEra "${year} - ${era} * 400")
    math(EXPR monthFromMarch "(${month} + 9) % 12")
    math(EXPR dayOfYear "(153 * ${monthFromMarch} + 2) / 5 + ${day} - 1")
    math(EXPR dayOfEra "${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear}")
    math(EXPR epoch "(${era} * 146097 + ${dayOfEra} - 719468) * 86400 + 43200")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

if(DEFINED CPACK_DRASK_CROSS_PROGRAMS)
  include(${CMAKE_CURRENT_LIST_DIR}/debian/CrossDepends.cmake)
endif()
