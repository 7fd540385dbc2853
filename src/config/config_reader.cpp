#include "config/config_reader.h"

#include "base/ascii.h"

namespace zandrel {

std::optional<std::string> mail_line_path(std::string_view line) {
  if (line.size() < 4) return std::nullopt;
  static constexpr std::string_view kKeyword = "MAIL";
  for (std::size_t i = 0; i < 4; ++i) {
    if (upper_ascii(line[i]) != kKeyword[i]) return std::nullopt;
  }
  std::string_view value = line.substr(4);
  // Only the blank is trimmed: a tab stays part of the path.
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  std::string path(value);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

Configuration read_configuration(Channels& channels, CheckPoint& check) {
  Configuration configuration;
  channels.open_for_reading(kConfigName, kConfigChannel);
  // The end test follows each line, so the first line is always read and a
  // last line without a line end is handled like the others.
  do {
    check.check();
    const std::string line = channels.read_line(kConfigChannel);
    check.check();
    if (line.find('\n') != std::string::npos) configuration.lf_in_lines = true;
    if (auto path = mail_line_path(line)) {
      check.check();
      configuration.mail_path = std::move(*path);
      configuration.mail_line = true;
    }
    check.check();
  } while (!channels.at_end(kConfigChannel));
  check.check();
  channels.close(kConfigChannel);
  return configuration;
}

std::optional<std::string> configuration_note(const Configuration& configuration,
                                              const DriveView& drives) {
  if (configuration.lf_in_lines) {
    return std::string(
        "CONFIG.DOG has lines ending in LF alone, which do not end a line "
        "(CR LF does), so it reads as one line");
  }
  if (!configuration.mail_line) {
    const char drive = drives.current_drive();
    const auto directory = drives.current_directory(drive);
    std::string note = "CONFIG.DOG has no MAIL line; the current directory ";
    note += drive;
    note += ':';
    note += directory.value_or("");
    note += " was listed in its place";
    return note;
  }
  return std::nullopt;
}

}  // namespace zandrel
