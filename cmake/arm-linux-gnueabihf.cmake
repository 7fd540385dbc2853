# Cross-building for 32-bit ARM Linux with hardware floating point, Debian's
# armhf (ARMv7 and later: Raspberry Pi 2 and later boards running a 32-bit
# system), with Debian's cross compilers (g++-arm-linux-gnueabihf). The
# tests run under qemu-arm as a Cortex-A7, the Raspberry Pi 2's processor.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZANDREL_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZANDREL_QEMU arm)
set(ZANDREL_QEMU_CPU cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
