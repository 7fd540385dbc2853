# Makes the C++ tables of the characters that show nothing and of the
# dashes from the Unicode Character Database, as Debian's unicode-data
# package installs it. The build runs it; by hand:
#   cmake -DUNICODE_DATA=/usr/share/unicode -DOUTPUT=unicode_tables.cpp \
#         -P cmake/unicode_sets.cmake
# What shows nothing: the code points with the Default_Ignorable_Code_Point
# property (DerivedCoreProperties.txt), the format characters (general
# category Cf) and the line and paragraph separators (Zl, Zp; both from
# UnicodeData.txt), merged into sorted ranges. The dashes: the code points
# with the Dash property (PropList.txt), each with its name from
# UnicodeData.txt.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED UNICODE_DATA OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DUNICODE_DATA=DIR -DOUTPUT=FILE -P unicode_sets.cmake")
endif()
foreach(file DerivedCoreProperties.txt UnicodeData.txt PropList.txt)
  if(NOT EXISTS "${UNICODE_DATA}/${file}")
    message(FATAL_ERROR "${UNICODE_DATA}/${file} not found (Debian: apt-get install unicode-data)")
  endif()
endforeach()

# The version of the data, from the first line of DerivedCoreProperties.txt
# ("# DerivedCoreProperties-15.0.0.txt").
file(STRINGS "${UNICODE_DATA}/DerivedCoreProperties.txt" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^# DerivedCoreProperties-([0-9.]+)\\.txt")
  message(FATAL_ERROR "${UNICODE_DATA}/DerivedCoreProperties.txt does not name its version")
endif()
set(version "${CMAKE_MATCH_1}")

# A hexadecimal code point as a decimal number, so that ranges sort and
# merge as numbers.
function(code_point_value hex out)
  math(EXPR value "0x${hex}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A decimal code point as C++ writes it: 0x and at least four upper-case
# hexadecimal digits.
function(code_point_literal value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# Each range as "FIRST-LAST" in decimal.
set(ranges "")

# A property file's lines for one property: "00AD ; Property # ..." or
# "2066..206F ; Property # ...".
function(property_ranges file property out)
  file(STRINGS "${UNICODE_DATA}/${file}" lines REGEX "^[0-9A-F.]+ *; ${property} *#")
  set(found "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9A-F]+)(\\.\\.([0-9A-F]+))? *;")
      message(FATAL_ERROR "${file}: cannot read the line: ${line}")
    endif()
    set(last_hex "${CMAKE_MATCH_3}")
    code_point_value("${CMAKE_MATCH_1}" first)
    if(last_hex STREQUAL "")
      set(last "${first}")
    else()
      code_point_value("${last_hex}" last)
    endif()
    list(APPEND found "${first}-${last}")
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "${file} gives no code point the property ${property}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

property_ranges(DerivedCoreProperties.txt Default_Ignorable_Code_Point ignorable)
list(APPEND ranges ${ignorable})

# UnicodeData.txt holds one line per code point, except for a range, whose
# first and last lines are named "<..., First>" and "<..., Last>".
file(STRINGS "${UNICODE_DATA}/UnicodeData.txt" lines REGEX "^[0-9A-F]+;[^;]*;(Cf|Zl|Zp);")
set(range_first "")
set(format_count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9A-F]+);([^;]*);")
    message(FATAL_ERROR "UnicodeData.txt: cannot read the line: ${line}")
  endif()
  set(name "${CMAKE_MATCH_2}")
  code_point_value("${CMAKE_MATCH_1}" value)
  if(name MATCHES ", First>$")
    set(range_first "${value}")
  elseif(name MATCHES ", Last>$")
    list(APPEND ranges "${range_first}-${value}")
    set(range_first "")
  else()
    list(APPEND ranges "${value}-${value}")
  endif()
  math(EXPR format_count "${format_count} + 1")
endforeach()
if(format_count EQUAL 0)
  message(FATAL_ERROR "UnicodeData.txt gives no format character")
endif()

# Sorted by their first code point, then merged where they touch or overlap.
list(SORT ranges COMPARE NATURAL)
set(merged_first "")
set(merged_last "")
set(shows_nothing_rows "")
set(shows_nothing_count 0)
macro(flush_range)
  if(NOT merged_first STREQUAL "")
    code_point_literal("${merged_first}" first_literal)
    code_point_literal("${merged_last}" last_literal)
    string(APPEND shows_nothing_rows "    {${first_literal}, ${last_literal}},\n")
    math(EXPR shows_nothing_count "${shows_nothing_count} + 1")
  endif()
endmacro()
foreach(range IN LISTS ranges)
  string(REPLACE "-" ";" bounds "${range}")
  list(GET bounds 0 first)
  list(GET bounds 1 last)
  if(NOT merged_first STREQUAL "")
    math(EXPR next "${merged_last} + 1")
    if(first LESS_EQUAL next)
      if(last GREATER merged_last)
        set(merged_last "${last}")
      endif()
      continue()
    endif()
  endif()
  flush_range()
  set(merged_first "${first}")
  set(merged_last "${last}")
endforeach()
flush_range()

# The dashes, one by one, each with the name UnicodeData.txt gives it.
property_ranges(PropList.txt Dash dash_ranges)
set(dash_codes "")
foreach(range IN LISTS dash_ranges)
  string(REPLACE "-" ";" bounds "${range}")
  list(GET bounds 0 first)
  list(GET bounds 1 last)
  foreach(value RANGE ${first} ${last})
    list(APPEND dash_codes "${value}")
  endforeach()
endforeach()
list(SORT dash_codes COMPARE NATURAL)
list(REMOVE_DUPLICATES dash_codes)
set(dash_hex "")
foreach(value IN LISTS dash_codes)
  code_point_literal("${value}" literal)
  string(SUBSTRING "${literal}" 2 -1 hex)
  list(APPEND dash_hex "${hex}")
endforeach()
list(JOIN dash_hex "|" dash_alternatives)
file(STRINGS "${UNICODE_DATA}/UnicodeData.txt" named_lines REGEX "^(${dash_alternatives});")
foreach(line IN LISTS named_lines)
  if(line MATCHES "^([0-9A-F]+);([^;]*);")
    code_point_value("${CMAKE_MATCH_1}" value)
    set(name_of_${value} "${CMAKE_MATCH_2}")
  endif()
endforeach()
set(dash_rows "")
foreach(value IN LISTS dash_codes)
  if(NOT DEFINED name_of_${value})
    code_point_literal("${value}" literal)
    message(FATAL_ERROR "UnicodeData.txt gives the dash ${literal} no name")
  endif()
  code_point_literal("${value}" literal)
  string(APPEND dash_rows "    {${literal}, \"${name_of_${value}}\"},\n")
endforeach()

file(WRITE "${OUTPUT}.part"
"// Made by cmake/unicode_sets.cmake, which the build runs, from the Unicode
// Character Database ${version} as Debian's unicode-data installs it:
// DerivedCoreProperties.txt (Default_Ignorable_Code_Point), UnicodeData.txt
// (the general categories Cf, Zl and Zp, and the names of the dashes) and
// PropList.txt (Dash). Not to be edited: the next build makes it again.
#include \"base/unicode_sets.h\"

namespace zandrel {

namespace {

constexpr CodePointRange kShowsNothing[] = {
${shows_nothing_rows}};

constexpr NamedCodePoint kDashes[] = {
${dash_rows}};

}  // namespace

std::span<const CodePointRange> shows_nothing_ranges() { return kShowsNothing; }

std::span<const NamedCodePoint> dashes() { return kDashes; }

std::string_view unicode_version() { return \"${version}\"; }

}  // namespace zandrel
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
