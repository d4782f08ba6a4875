# The mouse card's page: assembled into MOUSE.ROM (one page), then held in the program itself as
# the bytes of a generated source of the machine, as the clock card's is.
set(VINTRA_MOUSE_BIN ${CMAKE_CURRENT_BINARY_DIR}/mouse/MOUSE.ROM)
set(VINTRA_MOUSE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/mouse/mouse_firmware.cpp)
vintra_assemble_page(mouse mouse ${VINTRA_MOUSE_BIN} "Assembling the mouse card's page")
add_custom_command(
  OUTPUT ${VINTRA_MOUSE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VINTRA_MOUSE_BIN} -DOUTPUT=${VINTRA_MOUSE_SOURCE} -DSYMBOL=kMouseFirmware
          -DHEADER=cards/mouse/mouse_card.h -P ${VINTRA_CLOCK_DIR}/embed.cmake
  DEPENDS ${VINTRA_MOUSE_BIN} ${VINTRA_CLOCK_DIR}/embed.cmake
  COMMENT "Writing the mouse card's page as a source"
  VERBATIM)
add_custom_target(vintra_firmware_mouse DEPENDS ${VINTRA_MOUSE_SOURCE})
add_dependencies(vintra_machine vintra_firmware_mouse)
target_sources(vintra_machine PRIVATE ${VINTRA_MOUSE_SOURCE})
