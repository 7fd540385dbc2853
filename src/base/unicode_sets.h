// The sets of characters the program takes from Unicode's own data, and the
// UTF-8 form it reads them in. The tables come from the Unicode Character
// Database: the build makes them (cmake/unicode_sets.cmake, from Debian's
// unicode-data files), so no character of them is typed by hand.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zandrel {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

struct NamedCodePoint {
  char32_t code_point;
  std::string_view name;  // the Unicode name, in upper case ("EN DASH")
};

// The characters that show nothing and yet change what is shown: the
// default-ignorable code points (joiners, direction marks and isolates,
// variation selectors, tag characters, fillers, the soft hyphen), the
// format characters (Cf) and the line and paragraph separators. Sorted,
// neither overlapping nor touching.
std::span<const CodePointRange> shows_nothing_ranges();

// Every character with Unicode's Dash property, the ASCII - among them, in
// code point order.
std::span<const NamedCodePoint> dashes();

// The version of the Unicode data the tables were made from ("15.0.0").
std::string_view unicode_version();

bool shows_nothing(char32_t code_point);

// The Unicode name of `code_point` when it is a dash.
std::optional<std::string_view> dash_name(char32_t code_point);

// The length of the valid UTF-8 sequence of two to four bytes at the start
// of `text`, with its code point, or 0 when it holds none: a byte below
// 0x80, an overlong form, a surrogate, anything beyond U+10FFFF or a
// sequence cut short.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point);

// `code_point` in UTF-8.
std::string utf8(char32_t code_point);

}  // namespace zandrel
