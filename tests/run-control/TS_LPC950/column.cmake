# TS_LPC950 on the simulated LPC950 (manual configuration) running counter.c from its power-on
# flash; downloads program, verify, reset and run. The cells are templates filled from counter.c's
# map as the 8051 transcripts are (tests/tools/uvhost/mcs51/FillCell.cmake).
find_program(TS_SDCC sdcc)
if(NOT TS_SDCC)
  return()  # counter.c needs sdcc
endif()
set(m51 "${CMAKE_BINARY_DIR}/tests/tools/uvhost/mcs51")
set(RC_HOST uvhost)
set(RC_ARGS --driver TS_LPC950 --uv-path "${m51}/uv/C51/BIN" --options "-O0 -H00(0015E083) -F3840"
            --sim-flash "${m51}/counter.ihx")
set(RC_PREPARE "${CMAKE_SOURCE_DIR}/tests/tools/uvhost/mcs51/FillCell.cmake")
set(RC_TEMPLATE_MAP "${m51}/counter.map")
set(RC_DEPENDS uvhost_mcs51_programs)
