#include "base/display_text.h"

#include "base/unicode_sets.h"

namespace zandrel {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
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
      char32_t code_point = 0;
      const std::size_t length = utf8_sequence(bytes.substr(i), code_point);
      // Not UTF-8: a diagnostic shows each byte on its own; a name keeps the
      // ones no terminal acts on, which are the bytes from 0xA0 up.
      const bool acts = length == 0 ? mark_escapes || byte <= 0x9F
                                    : code_point <= 0x9F || shows_nothing(code_point);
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
