# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers, the
# posix thread model (std::thread and std::mutex need it). Everything is
# linked statically, so zandrel.exe and the test programs need no DLL: under
# wine a missing DLL ends a program with status 53, which would pass for one
# of the program's own error numbers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANDREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANDREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDREL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZANDREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
