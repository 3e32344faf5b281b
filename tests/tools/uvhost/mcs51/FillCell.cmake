# The run-control table's 8051 cells (tests/run-control/TS_XC800, TS_LPC950) are templates filled
# from the sdcc program's map with the names the transcripts here use (Configure.cmake: @NAME@,
# @NAME_PC@, @NAME_X@ ..., @PROGRAM_HEX@), and @SECOND_PROGRAM_HEX@: the program's second build,
# NAME2.ihx. RunCell.cmake includes this file first (RC_PREPARE), with SCRIPT, OUT and TEMPLATE_MAP
# set: a template is filled beside the cell's output and run in its place.
if(SCRIPT MATCHES "\\.in$")
  string(REGEX REPLACE "\\.map$" "2.ihx" second "${TEMPLATE_MAP}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DMAP=${TEMPLATE_MAP} -DSECOND_PROGRAM_HEX=${second} -DIN=${SCRIPT}
                          -DOUT=${OUT}.filled
                          -P "${CMAKE_CURRENT_LIST_DIR}/Configure.cmake"
                  RESULT_VARIABLE fill_result ERROR_VARIABLE fill_error)
  if(NOT fill_result EQUAL 0)
    message(FATAL_ERROR "${SCRIPT}: not filled from ${TEMPLATE_MAP}:\n${fill_error}")
  endif()
  set(SCRIPT "${OUT}.filled")
endif()
