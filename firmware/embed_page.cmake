# cmake -DINPUT=page -DOUTPUT=source.cpp -DSYMBOL=name -DHEADER=header -DFOLDER=folder -P embed_page.cmake:
# the page's 256 bytes as SYMBOL, declared in HEADER (firmware/CMakeLists.txt: vintra_card_page).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 512)
  message(FATAL_ERROR "${INPUT} is not one page long")
endif()
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from firmware/${FOLDER} by embed_page.cmake.\n#include \"${HEADER}\"\n\nconst uint8_t ${SYMBOL}[kCardPageSize] = {${bytes}};\n")
