# The clock card's page: assembled into CLOCK.ROM (one page), then held in the program itself as
# the bytes of a generated source of the machine, so the card never lacks its firmware.
set(VINTRA_CLOCK_DIR ${CMAKE_CURRENT_SOURCE_DIR}/clock)
set(VINTRA_CLOCK_BIN ${CMAKE_CURRENT_BINARY_DIR}/clock/CLOCK.ROM)
set(VINTRA_CLOCK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/clock/clock_firmware.cpp)
vintra_assemble_page(clock clock ${VINTRA_CLOCK_BIN} "Assembling the clock card's page")
add_custom_command(
  OUTPUT ${VINTRA_CLOCK_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VINTRA_CLOCK_BIN} -DOUTPUT=${VINTRA_CLOCK_SOURCE}
          -P ${VINTRA_CLOCK_DIR}/embed.cmake
  DEPENDS ${VINTRA_CLOCK_BIN} ${VINTRA_CLOCK_DIR}/embed.cmake
  COMMENT "Writing the clock card's page as a source"
  VERBATIM)
add_custom_target(vintra_firmware_clock DEPENDS ${VINTRA_CLOCK_SOURCE})
add_dependencies(vintra_machine vintra_firmware_clock)
target_sources(vintra_machine PRIVATE ${VINTRA_CLOCK_SOURCE})
