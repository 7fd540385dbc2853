# What the Windows host adds to the core library: the wide-character API
# with the lean headers, the native file services (ntdll, a system DLL)
# that open a file relative to a directory handle, and the splitting of the
# wide command line (shell32, a system DLL). Cross-built with
# cmake/x86_64-w64-mingw32.cmake and tested under an emulator
# (CMAKE_CROSSCOMPILING_EMULATOR).
target_compile_definitions(zandrel_core PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(zandrel_core PUBLIC ntdll shell32)
