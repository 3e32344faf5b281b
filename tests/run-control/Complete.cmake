# Fails naming the cells of the run-control table that have neither a script nor a reason.
if(MISSING)
  string(REPLACE ";" "\n  " list "${MISSING}")
  message(FATAL_ERROR "run-control cells missing:\n  ${list}")
endif()
