# Fills a uvhost script or transcript template with the addresses of an sdcc program's linker map.
#   -DMAP=prog.map -DIN=template -DOUT=file
# For each global symbol _NAME of the map: @NAME@ is its address as four hex digits (0x0062),
# @NAME_PC@ the pc as the host holds it (0xFF000062), @NAME_D@ a DATA address (0xF0000008),
# @NAME_X@ an XDATA address (0x0100F010), @NAME_C@ a code address (0xFF000062).
# @PROGRAM_HEX@ is the program's Intel HEX file beside its map.
file(STRINGS "${MAP}" lines REGEX "^[A-Z]?:? +[0-9A-F]+  _[A-Za-z0-9_]+")
foreach(line IN LISTS lines)
  if(line MATCHES "^[A-Z]?:? +([0-9A-F]+)  _([A-Za-z0-9_]+)")
    set(value "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    string(LENGTH "${value}" n)
    math(EXPR from "${n} - 4")
    string(SUBSTRING "${value}" ${from} 4 low4)
    math(EXPR from2 "${n} - 2")
    string(SUBSTRING "${value}" ${from2} 2 low2)
    set(${name} "0x${low4}")
    set(${name}_PC "0xFF00${low4}")
    set(${name}_C "0xFF00${low4}")
    set(${name}_D "0xF00000${low2}")
    set(${name}_X "0x0100${low4}")
  endif()
endforeach()
string(REGEX REPLACE "\\.map$" ".ihx" PROGRAM_HEX "${MAP}")
configure_file("${IN}" "${OUT}" @ONLY)
