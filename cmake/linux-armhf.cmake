# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf) with Debian's g++-arm-linux-gnueabihf; the build's programs and
# tests run under qemu-arm. A host's files and times there are as large as
# on a 64-bit machine: off_t and time_t of 64 bits in every file of the build.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DRASK_CROSS_TRIPLET arm-linux-gnueabihf)
set(DRASK_CROSS_QEMU qemu-arm)
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
# -Wno-psabi: g++ notes that passing some standard iterators changed with
# GCC 7.1; nothing of the build is linked with code that old.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
