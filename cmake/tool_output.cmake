# SPDX-License-Identifier: Apache-2.0
# cmake -DPROGRAM=... -DARGS=... -DOUTPUT=... -P tool_output.cmake: what a program of the
# build prints (zemctl --man, zemsim --man, zemctl --bash-completion) into a file, which
# appears only whole and only when the program succeeded.
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${result}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
