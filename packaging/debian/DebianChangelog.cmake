# Writes the Debian changelog of the package from CHANGELOG.md.
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog.Debian -DPACKAGE=drask
#         -DVERSION=0.50 -DREVISION=1 -DMAINTAINER="Name <address>"
#         -P DebianChangelog.cmake
# The newest entry must be the one for VERSION, the package's version.
# Each "## V (YYYY-MM-DD)" heading starts an entry for V-REVISION;
# each "- " item becomes a "  * " item, its indented lines follow it; code
# marks are dropped. The date becomes the trailer's RFC 2822 date, at noon
# UTC, so that the same CHANGELOG.md always gives the same file.
cmake_minimum_required(VERSION 3.25)

foreach(required CHANGELOG OUTPUT PACKAGE VERSION REVISION MAINTAINER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "DebianChangelog.cmake: ${required} is not set")
  endif()
endforeach()

# "Wed, 23 Dec 2026 12:00:00 +0000" for "2026-12-23".
function(rfc2822_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${CHANGELOG}: not a date: ${iso}")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # Zeller's congruence: January and February count as months 13 and 14 of
  # the year before.
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${weekday} weekdayName)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR monthIndex "${month} - 1")
  list(GET months ${monthIndex} monthName)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${weekdayName}, ${day} ${monthName} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    if(trailer STREQUAL "" AND NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${CHANGELOG}: the newest entry is for ${version}, the package is ${VERSION}")
    endif()
    rfc2822_date(${CMAKE_MATCH_2} date)
    string(APPEND text "${trailer}${PACKAGE} (${version}-${REVISION}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(trailer STREQUAL "")
    # The file's own introduction, before the first version.
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG}: neither a version heading nor an item: ${line}")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no version heading")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${text}${trailer}")
