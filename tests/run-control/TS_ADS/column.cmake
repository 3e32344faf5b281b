# TS_ADS through rdihost on the simulated ARM7 board: the board program placed into RAM first; the
# flash rows download the flash fixtures' program (erase, program, verify, reset and run) with the
# gcc-built algorithm. Cells run in this column's build folder: the program is ../../uv/program.hex.
if(NOT TARGET demo-files OR NOT TARGET flash_fixtures)
  return()  # the board program and the flash fixtures need arm-none-eabi-gcc
endif()
set(RC_HOST rdihost)
string(REPLACE "/" "\\" rc_flash "C:${CMAKE_BINARY_DIR}/uv/ARM/BIN/Flash")
set(RC_ARGS --driver TS_ADS --toolconf
    "TS_OPTION=-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080) -WR12000000 -WP\"${rc_flash}\" -AB40000000 -AS00002000 -F7680 -Q0\"BOARD256\" -L000000000 -N000040000 -M000000000")
set(RC_PROLOGUE "${TS_BOARD_PROGRAM_DIR}/board-load.uvs")
