# Cross build for Windows x86-64 with Debian's MinGW-w64 (posix threads variant).
# Programs are linked statically, so they need no DLL beside the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMARIS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMARIS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMARIS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMARIS_MINGW_PREFIX}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers come from the MinGW sysroot and from the prefixes the
# build names (GoogleTest built for Windows); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMARIS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine; their names are listed when ctest runs, inside the
# Wine prefix that the test run prepared.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
