# The demo disk build (see firmware/CMakeLists.txt): the boot sector and the program are
# assembled and linked into one file, boot sector first, which make_disk packs into the
# DOS-order image build/bin/MASTER.DSK.
set(DEMO_DIR ${CMAKE_CURRENT_SOURCE_DIR}/demo)
set(DEMO_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/demo)
# The boot sector first; main.s starts the program's code, so the program begins with it.
set(DEMO_MODULES boot main text graphics sound input disk)
set(DEMO_DISK ${CMAKE_BINARY_DIR}/bin/MASTER.DSK)
file(MAKE_DIRECTORY ${DEMO_BUILD_DIR})

set(DEMO_OBJECTS "")
foreach(module IN LISTS DEMO_MODULES)
  set(object ${DEMO_BUILD_DIR}/${module}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CA65} --include-dir ${DEMO_DIR} -o ${object} ${DEMO_DIR}/${module}.s
    DEPENDS ${DEMO_DIR}/${module}.s ${DEMO_DIR}/demo.inc
    COMMENT "Assembling the demo's ${module}.s"
    VERBATIM)
  list(APPEND DEMO_OBJECTS ${object})
endforeach()

set(DEMO_LINKED ${DEMO_BUILD_DIR}/demo.bin)
add_custom_command(OUTPUT ${DEMO_LINKED}
  COMMAND ${LD65} -C ${DEMO_DIR}/demo.cfg -m ${DEMO_BUILD_DIR}/demo.map -o ${DEMO_LINKED} ${DEMO_OBJECTS}
  DEPENDS ${DEMO_OBJECTS} ${DEMO_DIR}/demo.cfg
  COMMENT "Linking the demo program"
  VERBATIM)

# The packer runs on the build machine.
add_executable(make_disk ${CMAKE_SOURCE_DIR}/tools/make_disk.cpp)
set_target_properties(make_disk PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DEMO_BUILD_DIR})

add_custom_command(OUTPUT ${DEMO_DISK}
  COMMAND make_disk ${DEMO_DISK} ${DEMO_LINKED}
  DEPENDS make_disk ${DEMO_LINKED}
  COMMENT "Packing the demo disk MASTER.DSK"
  VERBATIM)
add_custom_target(demo_disk ALL DEPENDS ${DEMO_DISK})
