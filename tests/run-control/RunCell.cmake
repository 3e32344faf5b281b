# Runs one cell of the run-control table: the host on the cell's script (after the column's
# prologue), with the simulated chip's resume-address choice; the cell passes when the host exits 0
# (every expectation held). The transcript is printed when it fails.
#   -DHOST=... -DARGS=a;b;... -DSCRIPT=... -DRESUME=on|off -DOUT=... [-DPROLOGUE=file]
#   [-DPREPARE=cmake file] [-DTEMPLATE_MAP=linker map]
# PREPARE is included first, with SCRIPT, OUT and TEMPLATE_MAP set: it prepares the cell's files
# and may fill a template itself (SCRIPT then names the filled script) or point TEMPLATE_MAP at a
# map of lines "  C:   000000A3  _name" whose symbols then fill @name@. A script left with an
# @NAME@ fails.
if(PREPARE)
  include("${PREPARE}")
endif()
set(text "")
if(PROLOGUE)
  file(READ "${PROLOGUE}" text)
endif()
file(READ "${SCRIPT}" body)
if(TEMPLATE_MAP)
  # Symbols of an sdcc map as @NAME@: lines "     C:   000000A3  _name".
  file(STRINGS "${TEMPLATE_MAP}" lines REGEX "^ +[A-Z]: +[0-9A-F]+ +[_A-Za-z0-9]+")
  foreach(line ${lines})
    if(line MATCHES "^ +[A-Z]: +([0-9A-F]+) +([_A-Za-z0-9]+)")
      set(value "0x${CMAKE_MATCH_1}")
      string(REGEX REPLACE "^_" "" symbol "${CMAKE_MATCH_2}")
      string(REPLACE "@${symbol}@" "${value}" body "${body}")
    endif()
  endforeach()
endif()
if(body MATCHES "@[_A-Za-z0-9]+@")
  message(FATAL_ERROR "${SCRIPT}: ${CMAKE_MATCH_0} has no value")
endif()
file(WRITE "${OUT}.script" "${text}${body}")
execute_process(COMMAND "${HOST}" ${ARGS} --resume-match ${RESUME} "${OUT}.script"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 170)
file(WRITE "${OUT}.out" "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} (resume-match ${RESUME}) exited ${rc}:\n${out}${err}")
endif()
