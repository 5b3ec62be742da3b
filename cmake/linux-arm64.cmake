# Cross build for 64-bit ARM Linux (Debian's arm64) with Debian's
# g++-aarch64-linux-gnu; the build's programs and tests run under
# qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DRASK_CROSS_TRIPLET aarch64-linux-gnu)
set(DRASK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
