# Runs rdihost on a script and compares its transcript with the expected one.
#   -DRDIHOST=... -DSCRIPT=... -DEXPECTED=... -DOUT=... [-DTOOLCONF=text] [-DPROLOGUE=file]
#   [-DEXTRA=--chinese;--fail-exchange;N] [-DEXIT=0] [-DWORK=folder] [-DDRIVER=TS_ADS] [-DTEXTS=file]
# With WORK rdihost runs in that folder, and <BUILD> stands for its Windows path (C: is /) in the
# ToolConf text and the transcript.
# With a PROLOGUE (the program's load script) the transcript is compared from the line "> # test".
# TEXTS: a CMake file that rewrites the variable `expected` (a transcript of TS_ADS) into the
# driver's own (its product texts).
include("${CMAKE_CURRENT_LIST_DIR}/../../common/Transcript.cmake")
set(script "${OUT}.rdi")
ts_write_host_script("${script}")
if(NOT DEFINED EXIT)
  set(EXIT 0)
endif()
if(NOT DEFINED DRIVER)
  set(DRIVER TS_ADS)
endif()
set(args --driver ${DRIVER})
set(windows "")
if(WORK)
  string(REPLACE "/" "\\" windows "C:${WORK}")
else()
  set(WORK "${CMAKE_CURRENT_BINARY_DIR}")
endif()
if(DEFINED TOOLCONF)
  if(windows)
    string(REPLACE "<BUILD>" "${windows}" TOOLCONF "${TOOLCONF}")
  endif()
  list(APPEND args --toolconf "${TOOLCONF}")
endif()
execute_process(COMMAND "${RDIHOST}" ${args} ${EXTRA} "${script}" WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE transcript ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(windows)
  string(REPLACE "${windows}" "<BUILD>" transcript "${transcript}")
endif()
ts_transcript_from_test(transcript "${errors}")
# The polls of a run that another thread stops depend on the threads' timing.
string(REGEX REPLACE "yields: [0-9]+\nstop: " "yields: (timed)\nstop: " transcript "${transcript}")
file(WRITE "${OUT}" "${transcript}")
file(READ "${EXPECTED}" expected)
if(TEXTS)
  include("${TEXTS}")
endif()
if(NOT transcript STREQUAL expected)
  file(WRITE "${OUT}.expected" "${expected}")
  execute_process(COMMAND diff -u "${OUT}.expected" "${OUT}" OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "transcript differs from ${EXPECTED}:\n${diff}${errors}")
endif()
if(NOT status STREQUAL "${EXIT}")
  message(FATAL_ERROR "rdihost exit status ${status}, expected ${EXIT}\n${errors}")
endif()
