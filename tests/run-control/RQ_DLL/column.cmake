# RQ_DLL on the simulated RQ emulator (a Y3/T with the standard POD, identified when uvhost starts)
# running keeper.c, which tests/tools/uvhost builds with sdcc. Each cell gets a Keil tree of its
# own, made by prepare.cmake: C51\BIN with the delivered RQ.FMD and RQ.MDB and the settings file
# that selects the POD, and the program's symbols for the cell's template.
find_program(TS_SDCC sdcc)
if(NOT TS_SDCC)
  return()  # keeper.c needs sdcc
endif()
set(rq_program "${CMAKE_BINARY_DIR}/tests/tools/uvhost/mcs51/keeper")
set(rq_work "${CMAKE_CURRENT_BINARY_DIR}/RQ_DLL")
file(MAKE_DIRECTORY "${rq_work}")
set(RQ_DATA "${TS_RQ_DATA_DIR}")
set(RQ_MAP "${rq_program}.map")
file(WRITE "${rq_work}/prologue.uvs" "connect\nload ${rq_program}.ihx\n")
# A prepare script per POD: the settings file that selects it.
foreach(pod standard lpc-small lpc-flash)
  set(RQ_SETTINGS "${CMAKE_SOURCE_DIR}/tests/tools/uvhost/rq/${pod}-pod.dsk")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/prepare.cmake.in" "${rq_work}/prepare-${pod}.cmake" @ONLY)
endforeach()
set(RC_HOST uvhost)
# The cell's own uVision folder replaces UV4-OF-THE-CELL (prepare.cmake).
set(RC_ARGS --driver RQ_DLL --uv-path UV4-OF-THE-CELL --emulator "good=1/0/4-9")
set(RC_PREPARE "${rq_work}/prepare-standard.cmake")
set(RC_PROLOGUE "${rq_work}/prologue.uvs")
set(RC_DEPENDS uvhost uvhost_mcs51_programs)

# The same cells on the two LPC PODs, whose emulator reports stops one byte late (a go's
# breakpoint stop on both, a forced stop on the LPC-small POD): run_control.<row>.RQ_DLL_<pod>.
foreach(variant "lpc-small;9" "lpc-flash;10")
  list(GET variant 0 pod)
  list(GET variant 1 row)
  set(args --driver RQ_DLL --uv-path UV4-OF-THE-CELL --emulator "pod-row=${row},good=1/0/4-9")
  foreach(cell ${RUN_CONTROL_ROWS})
    set(script "${CMAKE_CURRENT_LIST_DIR}/${cell}.uvs")
    if(NOT EXISTS "${script}")
      set(script "${script}.in")
    endif()
    if(NOT EXISTS "${script}")
      continue()  # the row does not apply (its .na says why)
    endif()
    foreach(setting on off)
      set(name run_control.${cell}.RQ_DLL_${pod}.resume_${setting})
      add_test(NAME ${name}
               COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:uvhost> "-DARGS=${args}" -DSCRIPT=${script}
                       -DRESUME=${setting} -DOUT=${rq_work}/${cell}.${pod}.${setting} -DPROLOGUE=${RC_PROLOGUE}
                       -DPREPARE=${rq_work}/prepare-${pod}.cmake -P ${run_control_runner})
      set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS run-control)
    endforeach()
  endforeach()
endforeach()
