# The hard-disk card's page: assembled into HARDDISK.ROM (one page), then held in the program
# itself as the bytes of a generated source of the machine, as the clock card's page is.
set(VINTRA_HARDDISK_BIN ${CMAKE_CURRENT_BINARY_DIR}/harddisk/HARDDISK.ROM)
set(VINTRA_HARDDISK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/harddisk/harddisk_firmware.cpp)
vintra_assemble_page(harddisk harddisk ${VINTRA_HARDDISK_BIN} "Assembling the hard-disk card's page")
add_custom_command(
  OUTPUT ${VINTRA_HARDDISK_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VINTRA_HARDDISK_BIN} -DOUTPUT=${VINTRA_HARDDISK_SOURCE}
          -DSYMBOL=kHardDiskFirmware -DHEADER=cards/harddisk/harddisk_card.h -DFOLDER=harddisk
          -P ${CMAKE_CURRENT_SOURCE_DIR}/clock/embed.cmake
  DEPENDS ${VINTRA_HARDDISK_BIN} ${CMAKE_CURRENT_SOURCE_DIR}/clock/embed.cmake
  COMMENT "Writing the hard-disk card's page as a source"
  VERBATIM)
add_custom_target(vintra_firmware_harddisk DEPENDS ${VINTRA_HARDDISK_SOURCE})
add_dependencies(vintra_machine vintra_firmware_harddisk)
target_sources(vintra_machine PRIVATE ${VINTRA_HARDDISK_SOURCE})
