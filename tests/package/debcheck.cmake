# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Unpacks the package that package_deb made and checks it as dpkg would see
# it: its control fields, that it holds exactly what cmake --install
# installs (so no install() rule is left out), where the files land, who owns
# them and their modes, stripped programs and gzip -9n manual pages.

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: exit status ${status}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/finddeb.cmake)
get_filename_component(name "${deb}" NAME)
if(NOT name STREQUAL "stumpwatch_${VERSION}_amd64.deb")
  message(FATAL_ERROR "package file ${name} is not stumpwatch_${VERSION}_amd64.deb")
endif()

# Control fields: the Depends come from the binaries, so the libraries they
# link must be there.
run(control "${DPKG_DEB}" --field "${deb}")
foreach(field "Package: stumpwatch" "Version: ${VERSION}" "Architecture: amd64"
    "Section: " "Priority: optional" "Maintainer: " "Description: " "Homepage: https://")
  string(FIND "${control}" "\n${field}" at)
  string(FIND "${control}" "${field}" first)
  if(at EQUAL -1 AND NOT first EQUAL 0)
    message(FATAL_ERROR "control field '${field}' missing:\n${control}")
  endif()
endforeach()
string(REGEX MATCH "\nDepends: [^\n]*" depends "${control}")
foreach(library libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libglib2.0-0 libcurl4 libxml2)
  if(NOT depends MATCHES "[ ,]${library} \\(>= ")
    message(FATAL_ERROR "Depends lacks a versioned ${library}:${depends}")
  endif()
endforeach()
# The board's layout is measured in these faces: without them it is cut.
string(REGEX MATCH "\nRecommends: [^\n]*" recommends "${control}")
foreach(font fonts-liberation fonts-dejavu-core)
  if(NOT recommends MATCHES "[ ,]${font}(,|$)")
    message(FATAL_ERROR "Recommends lacks ${font}:${recommends}")
  endif()
endforeach()

# The contents: every entry root's, no file writable by others, every
# folder 0755, every file 0644 except the programs.
run(listing "${DPKG_DEB}" --contents "${deb}")
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(packaged)
foreach(line IN LISTS listing)
  if(NOT line MATCHES "^([-dl])([-rwxsStT]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
    message(FATAL_ERROR "unexpected line from dpkg-deb --contents: ${line}")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(mode "${CMAKE_MATCH_2}")
  set(owner "${CMAKE_MATCH_3}")
  set(path "${CMAKE_MATCH_4}")
  if(NOT owner STREQUAL "root/root")
    message(FATAL_ERROR "${path} belongs to ${owner}, not root/root")
  endif()
  if(type STREQUAL "d")
    if(NOT mode STREQUAL "rwxr-xr-x")
      message(FATAL_ERROR "folder ${path} has mode ${mode}, not rwxr-xr-x")
    endif()
    continue()
  endif()
  if(NOT path MATCHES "^usr/")
    message(FATAL_ERROR "${path} is outside /usr")
  endif()
  if(path MATCHES "^usr/bin/")
    set(want "rwxr-xr-x")
  else()
    set(want "rw-r--r--")
  endif()
  if(NOT mode STREQUAL want)
    message(FATAL_ERROR "${path} has mode ${mode}, not ${want}")
  endif()
  string(REGEX REPLACE "^usr/" "" path "${path}")
  list(APPEND packaged "${path}")
endforeach()

# The very files cmake --install puts in a prefix, in the same places.
set(prefix "${SCRATCH}/install")
file(REMOVE_RECURSE "${prefix}")
run(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
list(SORT packaged)
if(NOT installed STREQUAL packaged)
  set(missing ${installed})
  list(REMOVE_ITEM missing ${packaged})
  set(extra ${packaged})
  list(REMOVE_ITEM extra ${installed})
  message(FATAL_ERROR "the package differs from cmake --install:\n"
    "  not packaged: ${missing}\n  only in the package: ${extra}")
endif()

# Where the desktop, the menu, man and Debian look.
foreach(path
    bin/stumpwatch
    bin/stumpwatch-feed
    share/applications/stumpwatch.desktop
    share/icons/hicolor/16x16/apps/stumpwatch.png
    share/icons/hicolor/32x32/apps/stumpwatch.png
    share/icons/hicolor/scalable/apps/stumpwatch.svg
    share/metainfo/${APPSTREAM_ID}.metainfo.xml
    share/man/man1/stumpwatch.1.gz
    share/man/man1/stumpwatch-feed.1.gz
    share/doc/stumpwatch/copyright
    share/doc/stumpwatch/changelog.gz
    share/lintian/overrides/stumpwatch)
  if(NOT path IN_LIST packaged)
    message(FATAL_ERROR "not in the package: /usr/${path}")
  endif()
endforeach()

set(root "${SCRATCH}/root")
file(REMOVE_RECURSE "${root}")
run(ignored "${DPKG_DEB}" --extract "${deb}" "${root}")

foreach(program stumpwatch stumpwatch-feed)
  run(kind "${FILE_PROGRAM}" --brief "${root}/usr/bin/${program}")
  if(NOT kind MATCHES "^ELF 64-bit .*, stripped")
    message(FATAL_ERROR "/usr/bin/${program} is not a stripped 64-bit program: ${kind}")
  endif()
endforeach()

# gzip -9n: maximum compression flag (2) in the header, no stored file name
# (flag 8) and no time stamp, so the same sources give the same package.
foreach(gz share/man/man1/stumpwatch.1.gz share/man/man1/stumpwatch-feed.1.gz
    share/doc/stumpwatch/changelog.gz)
  file(READ "${root}/usr/${gz}" header LIMIT 10 HEX)
  if(NOT header MATCHES "^1f8b08(..)00000000(..)")
    message(FATAL_ERROR "/usr/${gz} is not gzip without a time stamp: ${header}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL "00" OR NOT CMAKE_MATCH_2 STREQUAL "02")
    message(FATAL_ERROR "/usr/${gz} was not made with gzip -9n: ${header}")
  endif()
endforeach()

# The copyright file is machine-readable and credits Cricsheet for the data.
file(READ "${root}/usr/share/doc/stumpwatch/copyright" copyright)
foreach(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    "Cricsheet (https://cricsheet.org/)" "License: ODC-By-1.0")
  string(FIND "${copyright}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copyright file does not say '${text}'")
  endif()
endforeach()

run(complaints "${DESKTOP_FILE_VALIDATE}" "${root}/usr/share/applications/stumpwatch.desktop")
if(NOT complaints STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${complaints}")
endif()
file(REMOVE_RECURSE "${root}" "${prefix}")
