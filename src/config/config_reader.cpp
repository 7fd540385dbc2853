#include "config/config_reader.h"

namespace zandrel {

std::optional<std::string> mail_line_path(std::string_view line) {
  if (line.size() < 4) return std::nullopt;
  static constexpr std::string_view kKeyword = "MAIL";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kKeyword[i]) return std::nullopt;
  }
  std::string_view value = line.substr(4);
  // Only the blank is trimmed: a tab stays part of the path.
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string path(value);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string read_configuration(Channels& channels, CheckPoint& check) {
  std::string mail_path;
  channels.open_for_reading(kConfigName, kConfigChannel);
  // The end test follows each line, so the first line is always read and a
  // last line without a line end is handled like the others.
  do {
    check.check();
    const std::string line = channels.read_line(kConfigChannel);
    check.check();
    if (auto path = mail_line_path(line)) {
      check.check();
      mail_path = std::move(*path);
    }
    check.check();
  } while (!channels.at_end(kConfigChannel));
  check.check();
  channels.close(kConfigChannel);
  return mail_path;
}

}  // namespace zandrel
