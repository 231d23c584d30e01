# SPDX-License-Identifier: MIT
# Sets `deb` to the one package that package_deb made in ${SCRATCH}/deb.
file(GLOB deb "${SCRATCH}/deb/stumpwatch_*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${SCRATCH}/deb, found: ${deb}")
endif()
