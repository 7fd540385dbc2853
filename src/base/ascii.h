// The two byte rules every DOS name follows: only a to z have another case,
// and a backslash or a slash separates the components of a path.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upper_ascii(c);
  return upper;
}

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace zandrel
