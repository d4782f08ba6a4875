# The demo disk build (see firmware/CMakeLists.txt).
