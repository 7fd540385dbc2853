#include "base/display_text.h"

#include <cstdint>

namespace zandrel {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence of two to four bytes at the start
// of `rest`, or 0 when it holds none: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
std::size_t utf8_sequence(std::string_view rest, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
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
  if (rest.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(rest[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < lowest || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

// Characters that show nothing and yet move or hide what is shown around
// them: line and paragraph separators, the marks and overrides of text
// direction, zero-width ones and the byte order mark.
bool invisible_control(std::uint32_t code_point) {
  return code_point == 0x061C || code_point == 0x180E ||
         (code_point >= 0x200B && code_point <= 0x200F) ||
         (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2060 && code_point <= 0x2069) || code_point == 0xFEFF;
}

// Writes `bytes` with every byte that could act on the console or hide what
// it shows as \xHH; with `mark_escapes`, a backslash that would read as the
// start of an escape as well, so that the text reads back unambiguously.
std::string shown(std::string_view bytes, TextBytes text, bool mark_escapes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7F) {
      append_escaped(out, byte);
      ++i;
    } else if (mark_escapes && byte == '\\' && i + 1 < bytes.size() && bytes[i + 1] == 'x') {
      append_escaped(out, byte);
      ++i;
    } else if (byte < 0x80 || text == TextBytes::code_page) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      std::uint32_t code_point = 0;
      const std::size_t length = utf8_sequence(bytes.substr(i), code_point);
      // Not UTF-8: a diagnostic shows each byte on its own; a name keeps the
      // ones no terminal acts on, which are the bytes from 0xA0 up.
      const bool acts = length == 0 ? mark_escapes || byte <= 0x9F
                                    : code_point <= 0x9F || invisible_control(code_point);
      const std::size_t taken = length == 0 ? 1 : length;
      if (acts) {
        for (std::size_t k = 0; k < taken; ++k) {
          append_escaped(out, static_cast<unsigned char>(bytes[i + k]));
        }
      } else {
        out.append(bytes.substr(i, taken));
      }
      i += taken;
    }
  }
  return out;
}

}  // namespace

std::string displayable(std::string_view bytes, TextBytes text) { return shown(bytes, text, true); }

std::string printable(std::string_view bytes, TextBytes text) { return shown(bytes, text, false); }

}  // namespace zandrel
