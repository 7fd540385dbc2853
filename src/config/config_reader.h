// Reads the mail system's CONFIG.DOG and takes the mail directory path from
// its MAIL line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/check_point.h"
#include "fileio/channels.h"

namespace zandrel {

constexpr int kConfigChannel = 6;
constexpr std::string_view kConfigName = "CONFIG.DOG";

// The mail directory path a line gives when its first four characters spell
// MAIL in any letter case: the rest with blanks trimmed at both ends, ending
// in one backslash. nullopt for any other line.
std::optional<std::string> mail_line_path(std::string_view line);

struct Configuration {
  std::string mail_path;  // empty when no line is a MAIL line
  bool mail_line = false;
  // Some line holds an LF: the file has LF line ends, which do not end a
  // line, so the whole file may have read as one.
  bool lf_in_lines = false;
};

// Reads CONFIG.DOG in the current directory on channel 6, line by line; the
// last MAIL line wins. Raises what opening and reading raise (53, 75, 70,
// 76, 62, 14, ...).
Configuration read_configuration(Channels& channels, CheckPoint& check);

// What a user would want to know of the configuration: that it has no MAIL
// line, and which directory was listed in its place (the current directory
// of `drives`), or that it has lines ending in LF alone, which may have hid
// its MAIL line; nullopt otherwise.
std::optional<std::string> configuration_note(const Configuration& configuration,
                                              const DriveView& drives);

}  // namespace zandrel
