# SPDX-License-Identifier: MIT
# lintian on the package that package_deb made: no error and no warning
# that is not overridden (with its reason) in the package's overrides file.
include(${CMAKE_CURRENT_LIST_DIR}/finddeb.cmake)
execute_process(
  COMMAND "${LINTIAN}" --fail-on error,warning --display-info --show-overrides "${deb}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian: errors or warnings (exit status ${status})")
endif()
