# cmake -DIN=file -DOUT=file.cpp -DSYM=name -P Embed.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE "${OUT}" "// Generated from ${IN}\nnamespace data {\nextern const unsigned char ${SYM}[];\nextern const unsigned ${SYM}_size;\nconst unsigned char ${SYM}[] = {\n${body}0};\nconst unsigned ${SYM}_size = ${size};\n}\n")
