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
include(CheckCXXSourceRuns)

if(ZANDREL_SANITIZE)
  message(STATUS "Static link: off, since the sanitizers' runtime is shared")
  set(ZANDREL_STATIC_LINK_OPTIONS "")
  set(ZANDREL_PACKED_RELOCATIONS "")
else()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return std::to_string(c).size(); }"
                            ZANDREL_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ZANDREL_HAS_STATIC_PIE)
    set(ZANDREL_STATIC_LINK_OPTIONS -static-pie)
    # Before main, a position-independent static program fixes up every
    # pointer its data holds (vtables, tables of names): packed, the list of
    # them is read in a fraction of the time. A C library too old to read
    # the packed list would start the program broken, so the test program
    # is run, not only linked; a cross build with nothing to run it on
    # leaves the list unpacked.
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
      set(ZANDREL_HAS_PACKED_RELOCATIONS OFF)
    endif()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
    check_cxx_source_runs([[
      struct Shape { virtual ~Shape() = default; virtual int sides() const { return 3; } };
      struct Square : Shape { int sides() const override { return 4; } };
      static const char* const kNames[] = {"one", "two"};
      int main() {
        volatile int at = 1;
        Square square;
        const Shape* shape = &square;
        return kNames[at][1] == 'w' && shape->sides() == 4 ? 0 : 1;
      }]] ZANDREL_HAS_PACKED_RELOCATIONS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(ZANDREL_HAS_PACKED_RELOCATIONS)
      set(ZANDREL_PACKED_RELOCATIONS -Wl,-z,pack-relative-relocs)
      message(STATUS "Relocations: packed")
    endif()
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
    target_link_options(${target} PRIVATE ${ZANDREL_STATIC_LINK_OPTIONS} ${ZANDREL_PACKED_RELOCATIONS})
  endif()
endfunction()
