# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks that every file lands
# in its standard place.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file
    ${BINDIR}/stumpwatch
    ${BINDIR}/stumpwatch-feed
    ${DATADIR}/applications/stumpwatch.desktop
    ${DATADIR}/icons/hicolor/16x16/apps/stumpwatch.png
    ${DATADIR}/icons/hicolor/32x32/apps/stumpwatch.png
    ${DATADIR}/icons/hicolor/scalable/apps/stumpwatch.svg
    ${DATADIR}/stumpwatch/matches/README.md
    ${DATADIR}/stumpwatch/matches/1322356.json
    ${DATADIR}/stumpwatch/matches/1415711.json)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# A theme folder promises the size: read width and height from the PNG header.
foreach(size 16 32)
  file(READ "${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/stumpwatch.png" header
       OFFSET 16 LIMIT 8 HEX)
  math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" length)
  while(length LESS 8)
    string(PREPEND hex "0")
    string(LENGTH "${hex}" length)
  endwhile()
  if(NOT header STREQUAL "${hex}${hex}")
    message(FATAL_ERROR "the ${size}x${size} icon is not ${size} by ${size} pixels (${header})")
  endif()
endforeach()
# The installed feed finds a bundled match by its name, beside itself.
execute_process(
  COMMAND "${PREFIX}/${BINDIR}/stumpwatch-feed" --cricsheet 1415734.json --write "${PREFIX}/replay"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/replay/00000.xml")
  message(FATAL_ERROR "the installed feed does not find its bundled matches: ${error}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
