# TS_ARM on the simulated ARM7 board. The board program is loaded into RAM first (the flash
# algorithm's RAM lies above it); the rows with a flash download load the gcc-built flash program
# with the gcc-built algorithm, the download ending with reset and run.
if(NOT TARGET demo-files OR NOT TARGET flash_fixtures OR NOT TS_UV_PATH OR NOT TS_FLASH_PROGRAM)
  return()  # the board program and the flash fixtures need arm-none-eabi-gcc
endif()
set(RC_HOST uvhost)
set(RC_ARGS --driver TS_ARM --uv-path "${TS_UV_PATH}"
            --options "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080) -F7680 -WR12000000 -AB40008000 -AS00002000 -Q0\"BOARD256\" -L000000000 -N000040000 -M000000000")
set(RC_PROLOGUE "${TS_BOARD_PROGRAM_DIR}/board-load.uvs")
set(RC_DEPENDS demo-files flash_fixtures)
# A cell names the flash program @FLASH_PROGRAM_HEX@: the runner takes the script filled in.
set(RC_PREPARE "${CMAKE_CURRENT_BINARY_DIR}/TS_ARM/prepare.cmake")
file(WRITE "${RC_PREPARE}"
     "set(FLASH_PROGRAM_HEX \"${TS_FLASH_PROGRAM}.hex\")\n"
     "configure_file(\"\${SCRIPT}\" \"\${OUT}.cell\" @ONLY)\n"
     "set(SCRIPT \"\${OUT}.cell\")\n")
