# Linked statically, the program starts as a static C program does: loading
# the shared C and C++ libraries and resolving their symbols takes about a
# third as long as a whole run over 50 messages. It asks the C library for
# nothing that needs a shared object at run time (no user or host lookups,
# no character set conversion), so the static link loses nothing. A
# position-independent static program (-static-pie) keeps address space
# randomisation where the toolchain can make one; otherwise it is plain
# static. A distribution that wants shared libraries turns ZANDREL_STATIC off
# (debian/rules does), and a sanitizer build needs them: its runtime is a
# shared library.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

if(ZANDREL_SANITIZE)
  message(STATUS "Static link: off, since the sanitizers' runtime is shared")
  set(ZANDREL_STATIC_LINK_OPTIONS "")
else()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return std::to_string(c).size(); }"
                            ZANDREL_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ZANDREL_HAS_STATIC_PIE)
    set(ZANDREL_STATIC_LINK_OPTIONS -static-pie)
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return std::to_string(c).size(); }"
                              ZANDREL_HAS_STATIC)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(ZANDREL_HAS_STATIC)
      set(ZANDREL_STATIC_LINK_OPTIONS -static)
    else()
      # No static C library: the C++ runtime alone goes in.
      set(ZANDREL_STATIC_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    endif()
  endif()
  message(STATUS "Static link: ${ZANDREL_STATIC_LINK_OPTIONS}")
endif()

# Links `target` as the program is linked.
function(zandrel_link_statically target)
  if(ZANDREL_STATIC_LINK_OPTIONS)
    target_link_options(${target} PRIVATE ${ZANDREL_STATIC_LINK_OPTIONS})
  endif()
endfunction()
