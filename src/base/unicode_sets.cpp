/*
 * Looks code points up by binary search in two sorted tables, and converts single characters from
 * and to UTF-8. The searches hold only while the tables stay sorted by code point.
 */
#include "base/unicode_sets.h"

#include <algorithm>

namespace zandrel {

bool shows_nothing(char32_t code_point) {
  const auto ranges = shows_nothing_ranges();
  const auto after = std::upper_bound(
      ranges.begin(), ranges.end(), code_point,
      [](char32_t point, const CodePointRange& range) { return point < range.first; });
  // Only the range before `after` can hold the point; at begin() there is none, and std::prev
  // would leave the table.
  return after != ranges.begin() && code_point <= std::prev(after)->last;
}

std::optional<std::string_view> dash_name(char32_t code_point) {
  const auto set = dashes();
  const auto at = std::lower_bound(
      set.begin(), set.end(), code_point,
      [](const NamedCodePoint& dash, char32_t point) { return dash.code_point < point; });
  if (at == set.end() || at->code_point != code_point) return std::nullopt;
  return at->name;
}

// `code_point` is written before the sequence is fully checked, so it means something only when
// the result is not 0.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t lowest = 0;
  // C0 and C1 are left out: they could only lead overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each byte adds six bits: E2 80 93 goes 0x2, 0x80, 0x2013.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below 0x800, and is refused; F4 90 80 80 gives 0x110000, too high.
  if (code_point < lowest || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

// Nothing is checked here: a surrogate comes out as three bytes that utf8_sequence() refuses.
std::string utf8(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code_point >> 18));
    bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

}  // namespace zandrel
