# The ROM files: the system ROM, the slot 6 boot ROM and the //e's internal ROM, assembled once
# for each machine (APPLE2E=1 for the //e) and linked into the 20,480-byte layout of rom.cfg.
set(VINTRA_ROM_DIR ${CMAKE_CURRENT_SOURCE_DIR}/rom)
set(VINTRA_ROM_SOURCES system boot)
set(VINTRA_ROM_DEPENDS ${VINTRA_ROM_DIR}/machine.inc ${VINTRA_ROM_DIR}/rom.cfg)
foreach(source ${VINTRA_ROM_SOURCES})
  list(APPEND VINTRA_ROM_DEPENDS ${VINTRA_ROM_DIR}/${source}.s)
endforeach()

set(VINTRA_ROM_FILES)
foreach(machine APPLE2E APPLE2)
  if(machine STREQUAL "APPLE2E")
    set(is2e 1)
  else()
    set(is2e 0)
  endif()
  set(objects)
  set(commands)
  foreach(source ${VINTRA_ROM_SOURCES})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/rom/${machine}-${source}.o)
    list(APPEND objects ${object})
    list(APPEND commands COMMAND ${CA65} -D APPLE2E=${is2e} -I ${VINTRA_ROM_DIR} -o ${object}
         ${VINTRA_ROM_DIR}/${source}.s)
  endforeach()
  set(rom ${CMAKE_BINARY_DIR}/bin/${machine}.ROM)
  add_custom_command(
    OUTPUT ${rom}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/rom ${CMAKE_BINARY_DIR}/bin
    ${commands}
    COMMAND ${LD65} -C ${VINTRA_ROM_DIR}/rom.cfg -m ${CMAKE_CURRENT_BINARY_DIR}/rom/${machine}.map
            -o ${rom} ${objects}
    DEPENDS ${VINTRA_ROM_DEPENDS}
    COMMENT "Assembling ${machine}.ROM"
    VERBATIM)
  list(APPEND VINTRA_ROM_FILES ${rom})
endforeach()

add_custom_target(vintra_firmware_rom ALL DEPENDS ${VINTRA_ROM_FILES})
add_dependencies(vintra_machine vintra_firmware_rom)
