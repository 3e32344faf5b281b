# TS_ARM on the simulated ARM7 board, the board program loaded into RAM first.
if(NOT TARGET demo-files)
  return()  # the board program needs arm-none-eabi-gcc
endif()
set(RC_HOST uvhost)
set(RC_ARGS --driver TS_ARM --uv-path "${TS_BOARD_PROGRAM_DIR}/uv/ARM/BIN"
            --options "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)")
set(RC_PROLOGUE "${TS_BOARD_PROGRAM_DIR}/board-load.uvs")
