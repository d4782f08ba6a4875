# The ROM build (see firmware/CMakeLists.txt).
