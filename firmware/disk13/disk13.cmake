# The Disk II boot ROM for 13 sectors a track: one page, DISK13.ROM, linked for slot 6.
set(VINTRA_DISK13_DIR ${CMAKE_CURRENT_SOURCE_DIR}/disk13)
set(VINTRA_DISK13_ROM ${CMAKE_BINARY_DIR}/bin/DISK13.ROM)
add_custom_command(
  OUTPUT ${VINTRA_DISK13_ROM}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/disk13 ${CMAKE_BINARY_DIR}/bin
  COMMAND ${CA65} -o ${CMAKE_CURRENT_BINARY_DIR}/disk13/boot13.o ${VINTRA_DISK13_DIR}/boot13.s
  COMMAND ${LD65} -C ${VINTRA_DISK13_DIR}/boot13.cfg -m ${CMAKE_CURRENT_BINARY_DIR}/disk13/boot13.map
          -o ${VINTRA_DISK13_ROM} ${CMAKE_CURRENT_BINARY_DIR}/disk13/boot13.o
  DEPENDS ${VINTRA_DISK13_DIR}/boot13.s ${VINTRA_DISK13_DIR}/boot13.cfg
  COMMENT "Assembling DISK13.ROM"
  VERBATIM)
add_custom_target(vintra_firmware_disk13 ALL DEPENDS ${VINTRA_DISK13_ROM})
add_dependencies(vintra_machine vintra_firmware_disk13)
