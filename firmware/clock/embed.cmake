# cmake -DINPUT=page -DOUTPUT=source.cpp [-DSYMBOL=name -DHEADER=header -DFOLDER=folder] -P embed.cmake:
# the page's 256 bytes as SYMBOL declared in HEADER (by default kClockFirmware of
# cards/clock/clock_card.h); any card's page of firmware is built into the machine this way.
if(NOT SYMBOL)
  set(SYMBOL kClockFirmware)
  set(HEADER cards/clock/clock_card.h)
  set(FOLDER clock)
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 512)
  message(FATAL_ERROR "${INPUT} is not one page long")
endif()
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from firmware/${FOLDER} by embed.cmake.\n#include \"${HEADER}\"\n\nconst uint8_t ${SYMBOL}[kCardPageSize] = {${bytes}};\n")
