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

// Reads CONFIG.DOG in the current directory on channel 6, line by line; the
// last MAIL line wins. Gives an empty path when there is none. Raises what
// opening and reading raise (53, 75, 70, 76, 62, 14, ...).
std::string read_configuration(Channels& channels, CheckPoint& check);

}  // namespace zandrel
