# What the POSIX host asks of the C library: file sizes and offsets (off_t)
# and times (time_t) 64 bits wide on every build. A 32-bit system's C
# library gives 32-bit ones unless asked, and stat and open then answer
# EOVERFLOW for a file of 2 GiB or more or one dated after 19 January 2038:
# the run would end with error 75 there. glibc 2.34 and later widen both
# with these two macros and 64-bit systems have them wide already.
# Everything is compiled with them, the tests and the benchmark too, since
# the host's structures (struct stat) pass between their files.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)

# A C library that cannot widen them (glibc before 2.34 on a 32-bit
# system) ignores the macros; such a build would fail its users in 2038,
# so it fails here instead.
include(CheckTypeSize)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
set(CMAKE_EXTRA_INCLUDE_FILES sys/types.h time.h)
check_type_size(off_t ZANDREL_SIZEOF_OFF_T LANGUAGE CXX)
check_type_size(time_t ZANDREL_SIZEOF_TIME_T LANGUAGE CXX)
unset(CMAKE_EXTRA_INCLUDE_FILES)
unset(CMAKE_REQUIRED_DEFINITIONS)
foreach(type off_t time_t)
  string(TOUPPER "${type}" name)
  set(size "${ZANDREL_SIZEOF_${name}}")
  if(NOT size EQUAL 8)
    if(NOT size)
      set(size "of no known width")
    else()
      set(size "${size} bytes wide")
    endif()
    message(FATAL_ERROR "${type} is ${size} here, even with _FILE_OFFSET_BITS=64 and "
      "_TIME_BITS=64: this C library cannot give the 64-bit file offsets and times that files "
      "of 2 GiB and more and dates after 19 January 2038 need (glibc 2.34 and later can)")
  endif()
endforeach()
message(STATUS "64-bit file offsets and times: off_t and time_t are 8 bytes wide")
