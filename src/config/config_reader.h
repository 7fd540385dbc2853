// Reads the mail system's CONFIG.DOG and takes the mail directory path from
// its MAIL line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/check_point.h"
#include "fileio/channels.h"

namespace zandrel {

constexpr int kConfigChannel = 6;
constexpr std::string_view kConfigName = "CONFIG.DOG";

// The value of a line whose first four characters spell MAIL in any letter
// case: the rest with blanks trimmed at both ends (a tab is no blank).
// nullopt for any other line.
std::optional<std::string_view> mail_line_value(std::string_view line);

// The mail directory path such a line gives: its value ending in one
// backslash. nullopt for any other line.
std::optional<std::string> mail_line_path(std::string_view line);

// A line of CONFIG.DOG as a diagnostic quotes it: its number, counted from
// 1, and its text, cut where it is too long to quote whole.
struct QuotedLine {
  int number = 0;
  std::string text;
};

// What the file's first bytes say it was saved as.
enum class ConfigEncoding { plain, utf8_mark, utf16_little_endian, utf16_big_endian };

struct Configuration {
  std::string mail_path;  // empty when no line is a MAIL line
  bool mail_line = false;
  // Some line holds an LF: the file has LF line ends, which do not end a
  // line, so the whole file may have read as one.
  bool lf_in_lines = false;
  ConfigEncoding encoding = ConfigEncoding::plain;
  // Line 1 would be a MAIL line but for the byte order mark in front.
  bool mark_hides_mail_line = false;

  // The MAIL lines: how many, the first few of them and the last, which is
  // the one used.
  int mail_lines = 0;
  std::vector<QuotedLine> first_mail_lines;
  QuotedLine used;
  std::string used_value;  // the used line's value, before its backslash
  // Lines that would be MAIL lines but begin with a blank or a tab: how
  // many, and the first few.
  int indented_lines = 0;
  std::vector<QuotedLine> first_indented_lines;
};

// Reads CONFIG.DOG in the current directory on channel 6, line by line; the
// last MAIL line wins. Raises what opening and reading raise (53, 75, 70,
// 76, 62, 14, ...); 53 for a CONFIG.DOG that is not there says where
// zandrel must be started.
Configuration read_configuration(Channels& channels, CheckPoint& check);

// What a user would want to know of the configuration, each a line of its
// own: lines that read otherwise than they look (several MAIL lines, one
// with a blank or tab in front, one without a value, one that runs into
// the word after MAIL), a byte order mark or a file in UTF-16, LF line
// ends, and that it has no MAIL line, naming the directory listed in its
// place. Lines are named by their numbers and quoted as they were read.
std::vector<std::string> configuration_notes(const Configuration& configuration,
                                             FileServices& files);

}  // namespace zandrel
