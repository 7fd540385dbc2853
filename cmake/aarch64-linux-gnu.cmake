# Cross-building for 64-bit ARM Linux, Debian's arm64 (Raspberry Pi 3 and
# later boards running a 64-bit system), with Debian's cross compilers
# (g++-aarch64-linux-gnu). The tests run under qemu-aarch64 as a
# Cortex-A53, the Raspberry Pi 3's processor.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZANDREL_CROSS_TRIPLET aarch64-linux-gnu)
set(ZANDREL_QEMU aarch64)
set(ZANDREL_QEMU_CPU cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
