# SPDX-License-Identifier: MIT
# Runs PROGRAM --version and --help (and their short forms) as a user would on
# a console: both answer on standard output, exit 0 and start no window.

# Standard output of PROGRAM with one option; it must exit 0.
function(answer option out_var)
  execute_process(COMMAND "${PROGRAM}" ${option}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NAME} ${option}: exit status ${status}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

foreach(option --version -v)
  answer(${option} out)
  if(NOT out STREQUAL "${NAME} ${VERSION}\n")
    message(FATAL_ERROR "${NAME} ${option} printed '${out}', not '${NAME} ${VERSION}'")
  endif()
endforeach()

foreach(option --help -h)
  answer(${option} out)
  # Qt's parser names the program as it was called, path and all.
  if(NOT out MATCHES "^Usage: ([^ ]*/)?${NAME} ")
    message(FATAL_ERROR "${NAME} ${option} does not start with its usage:\n${out}")
  endif()
  foreach(expected "-h, --help" "-v, --version")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${NAME} ${option} does not say '${expected}':\n${out}")
    endif()
  endforeach()
endforeach()
