# The part the Debian cross builds for Linux share: Debian's cross compiler
# for DRASK_CROSS_TRIPLET (crossbuild-essential-ARCH), its libraries as the
# sysroot, and qemu-user running the programs of the build (the demo game's
# maker, the tests) with that sysroot's dynamic loader and C library. The
# file that includes this one sets DRASK_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR
# and DRASK_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DRASK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DRASK_CROSS_TRIPLET}-g++)
set(CMAKE_STRIP ${DRASK_CROSS_TRIPLET}-strip CACHE FILEPATH "The strip of the cross toolchain, for CPack")

set(CMAKE_FIND_ROOT_PATH /usr/${DRASK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${DRASK_CROSS_QEMU} -L /usr/${DRASK_CROSS_TRIPLET})
