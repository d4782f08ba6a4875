# The Disk II boot ROM for 13 sectors a track: one page, DISK13.ROM, linked for slot 6.
set(VINTRA_DISK13_ROM ${CMAKE_BINARY_DIR}/bin/DISK13.ROM)
vintra_assemble_page(disk13 boot13 ${VINTRA_DISK13_ROM} "Assembling DISK13.ROM")
add_custom_target(vintra_firmware_disk13 ALL DEPENDS ${VINTRA_DISK13_ROM})
add_dependencies(vintra_machine vintra_firmware_disk13)
