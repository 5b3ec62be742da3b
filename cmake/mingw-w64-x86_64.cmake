# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the posix
# thread model, package g++-mingw-w64-x86-64-posix). Programs are linked
# statically, so drask.exe needs no DLL beside it, and the tests run under
# wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRASK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRASK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRASK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DRASK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DRASK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
