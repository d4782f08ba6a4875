# cmake -DINPUT=page -DOUTPUT=source.cpp -P embed.cmake: the page's 256 bytes as kClockFirmware
# (cards/clock/clock_card.h).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 512)
  message(FATAL_ERROR "${INPUT} is not one page long")
endif()
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from firmware/clock by embed.cmake.\n#include \"cards/clock/clock_card.h\"\n\nconst uint8_t kClockFirmware[kCardPageSize] = {${bytes}};\n")
