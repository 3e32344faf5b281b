# RQ_DLL on the simulated RQ emulator (a Y3/T with the standard POD, identified when uvhost starts)
# running keeper.c, which tests/uvhost builds with sdcc. Each cell gets a Keil tree of its own,
# made by prepare.cmake: C51\BIN with the delivered RQ.FMD and RQ.MDB and the settings file that
# selects the POD, and the program's symbols for the cell's template.
find_program(TS_SDCC sdcc)
if(NOT TS_SDCC)
  return()  # keeper.c needs sdcc
endif()
set(rq_program "${CMAKE_BINARY_DIR}/tests/uvhost/mcs51/keeper")
set(rq_work "${CMAKE_CURRENT_BINARY_DIR}/RQ_DLL")
file(MAKE_DIRECTORY "${rq_work}")
set(RQ_DATA "${TS_RQ_DATA_DIR}")
set(RQ_SETTINGS "${CMAKE_SOURCE_DIR}/tests/uvhost/rq/standard-pod.dsk")
set(RQ_MAP "${rq_program}.map")
configure_file("${CMAKE_CURRENT_LIST_DIR}/prepare.cmake.in" "${rq_work}/prepare.cmake" @ONLY)
file(WRITE "${rq_work}/prologue.uvs" "connect\nload ${rq_program}.ihx\n")
set(RC_HOST uvhost)
# The cell's own uVision folder replaces UV4-OF-THE-CELL (prepare.cmake).
set(RC_ARGS --driver RQ_DLL --uv-path UV4-OF-THE-CELL --emulator "good=1/0/4-9")
set(RC_PREPARE "${rq_work}/prepare.cmake")
set(RC_PROLOGUE "${rq_work}/prologue.uvs")
set(RC_DEPENDS uvhost uvhost_mcs51_programs)
