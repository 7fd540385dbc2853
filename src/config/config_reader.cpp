#include "config/config_reader.h"

#include "base/ascii.h"
#include "fileio/file_names.h"

namespace zandrel {

namespace {

// A line is quoted whole up to this many bytes: a MAIL value that DOS can
// use is far shorter, and a diagnostic stays one readable line.
constexpr std::size_t kQuotedBytes = 120;
// Lines named in one note; the rest are counted.
constexpr std::size_t kNamedLines = 5;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

// `text` cut to what a diagnostic quotes, never inside a UTF-8 sequence.
std::string quoted_text(std::string_view text) {
  if (text.size() <= kQuotedBytes) return std::string(text);
  std::size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

QuotedLine quoted(int number, std::string_view line) { return QuotedLine{number, quoted_text(line)}; }

std::string shown(const QuotedLine& line) {
  return "line " + std::to_string(line.number) + " \"" + line.text + "\"";
}

// The lines named, "line 2 "...", line 4 "..." and line 7 "..."", and how
// many more there are of `count`.
std::string named(const std::vector<QuotedLine>& lines, int count) {
  std::string text;
  const int more = count - static_cast<int>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() && more == 0 ? " and " : ", ";
    text += shown(lines[i]);
  }
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

// A line that the keyword test would pass if it did not begin with blanks
// or tabs; DOS reads no MAIL line there.
bool indented_mail_line(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  return start != 0 && start != std::string_view::npos &&
         mail_line_value(line.substr(start)).has_value();
}

ConfigEncoding encoding_of(std::string_view first_line) {
  if (first_line.starts_with(kUtf8Mark)) return ConfigEncoding::utf8_mark;
  // The reader drops NUL bytes, so a mark of UTF-16 stands at the start
  // whatever its NUL bytes were.
  if (first_line.starts_with(kUtf16LittleMark)) return ConfigEncoding::utf16_little_endian;
  if (first_line.starts_with(kUtf16BigMark)) return ConfigEncoding::utf16_big_endian;
  return ConfigEncoding::plain;
}

std::optional<std::string> encoding_note(const Configuration& configuration) {
  switch (configuration.encoding) {
    case ConfigEncoding::plain:
      return std::nullopt;
    case ConfigEncoding::utf8_mark: {
      std::string note =
          "CONFIG.DOG begins with a UTF-8 byte order mark (the bytes EF BB BF), which is read as "
          "three characters of line 1";
      if (configuration.mark_hides_mail_line) note += ", so line 1 is not read as a MAIL line";
      note += "; save it as plain text without the mark";
      return note;
    }
    case ConfigEncoding::utf16_little_endian:
    case ConfigEncoding::utf16_big_endian:
      break;
  }
  const bool little = configuration.encoding == ConfigEncoding::utf16_little_endian;
  std::string note = "CONFIG.DOG is in UTF-16 (";
  note += little ? "little-endian: it begins with the bytes FF FE" : "big-endian: it begins with the bytes FE FF";
  note +=
      "), and is read byte by byte, its NUL bytes dropped: line 1 begins with those two bytes and "
      "each CR LF leaves its LF to the next line; save it as plain text with CR LF line ends";
  return note;
}

// What the MAIL line that is used reads as, when that is likely not what
// was meant: no value, so the root of the current drive; or a value that
// runs on from MAIL without a blank.
std::optional<std::string> used_line_note(const Configuration& configuration, FileServices& files) {
  const QuotedLine& used = configuration.used;
  if (configuration.used_value.empty()) {
    std::string note = "CONFIG.DOG " + shown(used) +
                       " gives no directory, and MAIL without one names the root of the current "
                       "drive";
    const Resolution root = try_resolve("\\", files);
    if (root.full) {
      note += ", " + root.full->path;
      const std::string host = files.host_path(root.full->path);
      if (!host.empty()) note += " (" + host + ")";
    }
    return note;
  }
  // The keyword is the first four characters: whatever follows them
  // without a blank is the start of the value.
  const std::string_view after = std::string_view(used.text).substr(4);
  if (after.empty() || after.front() == ' ') return std::nullopt;
  std::string note = "CONFIG.DOG " + shown(used);
  note += after.front() == '\t' ? " has a tab after MAIL, and only blanks are trimmed"
                                : " runs MAIL into the word after it";
  note += ": it is read as a MAIL line with the value \"" + quoted_text(configuration.used_value) +
          "\"";
  return note;
}

}  // namespace

std::optional<std::string_view> mail_line_value(std::string_view line) {
  if (line.size() < 4) return std::nullopt;
  static constexpr std::string_view kKeyword = "MAIL";
  for (std::size_t i = 0; i < 4; ++i) {
    if (upper_ascii(line[i]) != kKeyword[i]) return std::nullopt;
  }
  std::string_view value = line.substr(4);
  // Only the blank is trimmed: a tab stays part of the path.
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value;
}

std::optional<std::string> mail_line_path(std::string_view line) {
  const auto value = mail_line_value(line);
  if (!value) return std::nullopt;
  std::string path(*value);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

Configuration read_configuration(Channels& channels, CheckPoint& check) {
  Configuration configuration;
  channels.open_for_reading(kConfigName, kConfigChannel,
                            "zandrel runs in the directory that holds the mail system's CONFIG.DOG");
  int number = 0;
  // The end test follows each line, so the first line is always read and a
  // last line without a line end is handled like the others.
  do {
    check.check();
    const std::string line = channels.read_line(kConfigChannel);
    check.check();
    ++number;
    if (number == 1) {
      configuration.encoding = encoding_of(line);
      if (configuration.encoding == ConfigEncoding::utf8_mark) {
        configuration.mark_hides_mail_line =
            mail_line_value(std::string_view(line).substr(kUtf8Mark.size())).has_value();
      }
    }
    if (line.find('\n') != std::string::npos) configuration.lf_in_lines = true;
    if (auto value = mail_line_value(line)) {
      check.check();
      configuration.used_value = std::string(*value);
      configuration.mail_path = *mail_line_path(line);
      configuration.mail_line = true;
      configuration.used = quoted(number, line);
      if (configuration.first_mail_lines.size() < kNamedLines) {
        configuration.first_mail_lines.push_back(configuration.used);
      }
      ++configuration.mail_lines;
    } else if (indented_mail_line(line)) {
      if (configuration.first_indented_lines.size() < kNamedLines) {
        configuration.first_indented_lines.push_back(quoted(number, line));
      }
      ++configuration.indented_lines;
    }
    check.check();
  } while (!channels.at_end(kConfigChannel));
  check.check();
  channels.close(kConfigChannel);
  return configuration;
}

std::vector<std::string> configuration_notes(const Configuration& configuration,
                                             FileServices& files) {
  std::vector<std::string> notes;
  if (auto note = encoding_note(configuration)) notes.push_back(std::move(*note));
  const bool utf16 = configuration.encoding == ConfigEncoding::utf16_little_endian ||
                     configuration.encoding == ConfigEncoding::utf16_big_endian;
  // In UTF-16 the LF bytes are those of its CR LF, said above. A file of
  // LF line ends is one line: that says why it has no MAIL line.
  const bool lf_said = configuration.lf_in_lines && !utf16;
  if (lf_said) {
    notes.emplace_back(
        "CONFIG.DOG has lines ending in LF alone, which do not end a line (CR LF does), so it "
        "reads as one line");
  }
  if (configuration.mail_lines > 1) {
    std::vector<QuotedLine> unused = configuration.first_mail_lines;
    if (unused.back().number == configuration.used.number) unused.pop_back();
    const int count = configuration.mail_lines - 1;
    notes.push_back("CONFIG.DOG has " + std::to_string(configuration.mail_lines) +
                    " MAIL lines, and only the last is read: " + shown(configuration.used) +
                    " is used; " + named(unused, count) + (count == 1 ? " is not" : " are not"));
  }
  if (configuration.indented_lines > 0) {
    const auto& first = configuration.first_indented_lines;
    std::string note = "CONFIG.DOG ";
    if (configuration.indented_lines == 1) {
      note += shown(first.front());
      note += first.front().text.front() == '\t' ? " begins with a tab" : " begins with a blank";
      note += " before MAIL, and a line that begins with a blank or tab is not read as a MAIL line";
    } else {
      note += named(first, configuration.indented_lines);
      note += " begin with a blank or tab before MAIL, and such lines are not read as MAIL lines";
    }
    notes.push_back(std::move(note));
  }
  if (configuration.mail_line) {
    if (auto note = used_line_note(configuration, files)) notes.push_back(std::move(*note));
  } else if (!lf_said) {
    const char drive = files.current_drive();
    const auto directory = files.current_directory(drive);
    std::string note = "CONFIG.DOG has no MAIL line; the current directory ";
    note += drive;
    note += ':';
    note += directory.value_or("");
    note += " was listed in its place";
    notes.push_back(std::move(note));
  }
  return notes;
}

}  // namespace zandrel
