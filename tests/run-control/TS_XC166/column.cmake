# TS_XC166 on the simulated XC166 board. The column's programs (assembled here): rc.a166 in PSRAM,
# loaded by the prologue (its download check answers "No Algorithm found" for PSRAM: the bytes
# are in PSRAM already, as uVision writes them before the check); rcdone.a166 and rcfill.a166 in
# flash, downloaded by the cells that need a flash program, with the board's algorithm: erase,
# program, verify, then reset and run (-F3840).
if(NOT TARGET asm166 OR NOT DEFINED TS_XC166_UV_PATH)
  return()  # the programs need asm166, the download the board's algorithms
endif()
set(xc166_rc_programs "${CMAKE_CURRENT_BINARY_DIR}/TS_XC166/programs")
ts_asm166_programs(xc166_run_control_programs OUTPUT_DIR "${xc166_rc_programs}"
                   SOURCES TS_XC166/rc.a166 TS_XC166/rcdone.a166 TS_XC166/rcfill.a166)
if(TARGET flx_fixtures)
  add_dependencies(xc166_run_control_programs flx_fixtures)
endif()
set(xc166_rc_prologue "${CMAKE_CURRENT_BINARY_DIR}/TS_XC166/rc-load.uvs")
file(WRITE "${xc166_rc_prologue}" "connect\nload ${xc166_rc_programs}/rc.hex\n")
set(RC_HOST uvhost)
set(RC_ARGS --driver TS_XC166 --uv-path "${TS_XC166_UV_PATH}"
            --options "-O0 -H00(2018B083) -F3840 -Q0\"XC256\" -L0C00000 -N040000 -M000000")
set(RC_PROLOGUE "${xc166_rc_prologue}")
set(RC_DEPENDS xc166_run_control_programs)
