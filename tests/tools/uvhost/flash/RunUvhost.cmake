# Runs uvhost on a script whose first line names the options ("# options: ...") and compares the
# transcript with the expected one; the build folder in texts is written <BUILD>.
#   cmake -DUVHOST=... -DUV=... -DWORK=... -DSCRIPT=x.uvs -DEXPECTED=x.txt -P RunUvhost.cmake
file(STRINGS "${SCRIPT}" first LIMIT_COUNT 1)
string(REGEX REPLACE "^# options: " "" options "${first}")
execute_process(COMMAND "${UVHOST}" --driver TS_ARM --uv-path "${UV}" --options "${options}" "${SCRIPT}"
  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "/" "\\" windows "C:${WORK}")
string(REPLACE "${windows}" "<BUILD>" out "${out}")
string(REPLACE "${SCRIPT}" "<SCRIPT>" out "${out}")
file(READ "${EXPECTED}" want)
if(NOT out STREQUAL want)
  get_filename_component(name "${EXPECTED}" NAME)
  file(WRITE "${WORK}/${name}.actual" "${out}")
  message(FATAL_ERROR "transcript differs from ${EXPECTED}; actual in ${WORK}/${name}.actual\n${out}\n${err}")
endif()
if(NOT status EQUAL "${STATUS}")
  message(FATAL_ERROR "uvhost exit status ${status}, expected ${STATUS}\n${err}")
endif()
