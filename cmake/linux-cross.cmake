# What the two ARM toolchain files share: Debian's cross compilers for the
# GNU triplet ZANDREL_CROSS_TRIPLET, libraries (GoogleTest) from that
# architecture's multiarch directory, and qemu-user as the emulator that
# runs the tests, qemu-ZANDREL_QEMU emulating the processor
# ZANDREL_QEMU_CPU. Include it after setting the three.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ZANDREL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZANDREL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZANDREL_CROSS_TRIPLET})

# Programs are the build machine's own. Libraries, headers and CMake
# packages are found in the system prefix, where multiarch keeps each
# architecture's in a directory of its own (/usr/lib/TRIPLET), which
# CMAKE_LIBRARY_ARCHITECTURE selects.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The tests run under qemu-user, which emulates the oldest processor the
# build is meant for rather than the newest it knows: an instruction that
# processor lacks then fails the tests instead of a user's board. The
# choice is kept in the cache, where scripts find it; a
# CMAKE_CROSSCOMPILING_EMULATOR given on the command line wins.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZANDREL_QEMU_PROGRAM qemu-${ZANDREL_QEMU})
  if(ZANDREL_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDREL_QEMU_PROGRAM} -cpu ${ZANDREL_QEMU_CPU}
        CACHE STRING "The emulator that runs the tests (qemu-user)")
  endif()
endif()
