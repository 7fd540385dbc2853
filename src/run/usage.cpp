#include "run/usage.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error_numbers.h"
#include "base/unicode_sets.h"
#include "base/version.h"
#include "platform/command_line.h"

namespace zandrel {

namespace {

constexpr std::string_view kSynopsis = "zandrel [--dry-run | -n] [--help | -h | /?] [--version]";
constexpr std::string_view kOptions[] = {"--dry-run", "-n", "--help", "-h", "/?", "--version"};

// Characters may stand at the start of an argument where the user meant
// none, or meant the - of an option: what a web page, a word processor or
// a quoted shell variable makes of what was typed. Every character with
// Unicode's Dash property is taken for a dash (dash_name()), and so are
// these, which Unicode does not count as dashes and which still show as
// one, so that a user who sees -n may have typed one of them: the soft
// hyphen, which terminals that follow Latin-1 show as a hyphen, and three
// minus signs and hyphens of other blocks.
constexpr NamedCodePoint kDashLookAlikes[] = {
    {0x00AD, "SOFT HYPHEN"},
    {0x02D7, "MODIFIER LETTER MINUS SIGN"},
    {0x2043, "HYPHEN BULLET"},
    {0x2796, "HEAVY MINUS SIGN"},
};

// Blanks that a quoted "$OPTS", a pasted line or a text editor put around
// an argument.
struct Blank {
  char32_t first;
  char32_t last;
  std::string_view name;
};
constexpr Blank kBlanks[] = {
    {' ', ' ', "a blank"},
    {'\t', '\t', "a tab"},
    {'\n', '\n', "a line feed"},
    {'\v', '\v', "a vertical tab"},
    {'\f', '\f', "a form feed"},
    {'\r', '\r', "a carriage return"},
    {0x00A0, 0x00A0, "a no-break space"},
    {0x1680, 0x1680, "an Ogham space mark"},
    {0x2000, 0x200A, "a typographic space"},
    {0x200B, 0x200B, "a zero-width space"},
    {0x202F, 0x202F, "a narrow no-break space"},
    {0x205F, 0x205F, "a mathematical space"},
    {0x3000, 0x3000, "an ideographic space"},
    {0xFEFF, 0xFEFF, "a byte order mark"},
};

// The same characters in the single bytes of Latin-1 and the Windows code
// pages, as an argument that is not UTF-8 holds them. None of these bytes
// begins a UTF-8 character.
struct LookAlikeByte {
  unsigned char byte;
  std::string_view name;
  bool dash;
};
constexpr LookAlikeByte kCodePageBytes[] = {
    {0x96, "an en dash in a Windows code page", true},
    {0x97, "an em dash in a Windows code page", true},
    {0xAD, "a soft hyphen in Latin-1", true},
    {0xA0, "a no-break space in Latin-1", false},
};

// The options as DOS switches, in any letter case: what a Windows user
// types. /h and /help ask for the help, as /? does; the others are refused,
// with the option meant, since passing over /n would flag the mail.
struct SlashSpelling {
  std::string_view word;    // after the slash, in lower case
  std::string_view option;  // the option it spells
};
constexpr SlashSpelling kSlashSpellings[] = {
    {"h", "-h"},
    {"help", "--help"},
    {"n", "-n"},
    {"dry-run", "--dry-run"},
    {"v", "--version"},
    {"version", "--version"},
};

std::string code_point_number(char32_t code_point) {
  char number[16];
  std::snprintf(number, sizeof number, " (U+%04X)", static_cast<unsigned>(code_point));
  return number;
}

std::string lower_ascii(std::string_view text) {
  std::string lower;
  for (char c : text) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// "an en dash (U+2013)" for the Unicode name EN DASH.
std::string described(std::string_view unicode_name, char32_t code_point) {
  const std::string name = lower_ascii(unicode_name);
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name + code_point_number(code_point);
}

// Where a character is looked for in a text.
enum class Place { start, end };

// What a character at the start or the end of an argument is.
enum class Kind { dash, blank, shows_nothing };

// The character of interest at `place` in `text`, when there is one: its
// length in bytes, its kind and how to name it.
struct Found {
  std::size_t length = 0;
  Kind kind = Kind::dash;
  std::string what;
  bool hidden = false;  // a dash that shows nothing where no line breaks
};

// The UTF-8 character at `place` in `text`: its length, or 0 when the bytes
// there are not UTF-8 (or are ASCII).
std::size_t character(std::string_view text, Place place, char32_t& code_point) {
  if (place == Place::start) return utf8_sequence(text, code_point);
  for (std::size_t length = 2; length <= 4 && length <= text.size(); ++length) {
    if (utf8_sequence(text.substr(text.size() - length), code_point) == length) return length;
  }
  return 0;
}

std::optional<Found> blank_of(char32_t code_point, std::size_t length) {
  for (const Blank& blank : kBlanks) {
    if (code_point < blank.first || code_point > blank.last) continue;
    return Found{length, Kind::blank,
                 std::string(blank.name) + (code_point >= 0x80 ? code_point_number(code_point) : "")};
  }
  return std::nullopt;
}

std::optional<Found> find(std::string_view text, Place place) {
  if (text.empty()) return std::nullopt;
  char32_t code_point = 0;
  if (const std::size_t length = character(text, place, code_point); length != 0) {
    if (auto name = dash_name(code_point)) return Found{length, Kind::dash, described(*name, code_point)};
    for (const NamedCodePoint& dash : kDashLookAlikes) {
      if (dash.code_point == code_point) {
        return Found{length, Kind::dash, described(dash.name, code_point), shows_nothing(code_point)};
      }
    }
    if (auto blank = blank_of(code_point, length)) return blank;
    if (shows_nothing(code_point)) {
      return Found{length, Kind::shows_nothing,
                   "a character that shows nothing" + code_point_number(code_point)};
    }
    return std::nullopt;
  }
  const auto byte = static_cast<unsigned char>(place == Place::start ? text.front() : text.back());
  if (byte < 0x80) return blank_of(byte, 1);
  for (const LookAlikeByte& look_alike : kCodePageBytes) {
    if (byte != look_alike.byte) continue;
    char what[96];
    std::snprintf(what, sizeof what, "the byte 0x%02X, %.*s", look_alike.byte,
                  static_cast<int>(look_alike.name.size()), look_alike.name.data());
    return Found{1, look_alike.dash ? Kind::dash : Kind::blank, what};
  }
  return std::nullopt;
}

// `text` without the blanks and the characters that show nothing at
// `place`.
std::string_view without_padding(std::string_view text, Place place) {
  while (auto found = find(text, place)) {
    if (found->kind == Kind::dash) break;
    if (place == Place::start) {
      text.remove_prefix(found->length);
    } else {
      text.remove_suffix(found->length);
    }
  }
  return text;
}

std::optional<Found> leading_dash(std::string_view text) {
  auto found = find(text, Place::start);
  if (found && found->kind == Kind::dash) return found;
  return std::nullopt;
}

// The option that `argument` spells as a DOS switch (/N, /Dry-Run, /help).
const SlashSpelling* slash_spelling(std::string_view argument) {
  if (!argument.starts_with('/')) return nullptr;
  const std::string word = lower_ascii(argument.substr(1));
  for (const SlashSpelling& spelling : kSlashSpellings) {
    if (word == spelling.word) return &spelling;
  }
  return nullptr;
}

bool is_help(std::string_view argument) {
  if (argument == "--help" || argument == "-h" || argument == "/?") return true;
  const SlashSpelling* spelling = slash_spelling(argument);
  return spelling != nullptr && (spelling->option == "-h" || spelling->option == "--help");
}

bool is_option(std::string_view argument) {
  for (std::string_view option : kOptions) {
    if (argument == option) return true;
  }
  return false;
}

// The option a refused argument most likely meant: the argument without
// the blanks and the characters that show nothing around it and with
// every dash that leads it taken as -, or that with one - more, since a
// long option written with one dash (-dry-run) is the likeliest slip and a
// word processor makes one en dash of two; or the option it spells as a
// DOS switch.
std::string likely_meant(std::string_view argument) {
  argument = without_padding(without_padding(argument, Place::start), Place::end);
  if (const SlashSpelling* spelling = slash_spelling(argument)) {
    return " (did you mean " + std::string(spelling->option) + "?)";
  }
  std::string meant;
  for (;;) {
    if (argument.starts_with('-')) {
      argument.remove_prefix(1);
    } else if (auto dash = leading_dash(argument)) {
      argument.remove_prefix(dash->length);
      // A soft hyphen before another dash is seen as nothing.
      if (dash->hidden && (argument.starts_with('-') || leading_dash(argument))) continue;
    } else {
      break;
    }
    meant += '-';
  }
  meant += argument;
  for (const std::string& candidate : {meant, "-" + meant}) {
    if (is_option(candidate)) return " (did you mean " + candidate + "?)";
  }
  return "";
}

// `text` without the characters that show nothing at its start.
std::string_view seen(std::string_view text) {
  while (auto found = find(text, Place::start)) {
    if (found->kind != Kind::shows_nothing) break;
    text.remove_prefix(found->length);
  }
  return text;
}

// Why `argument`, which is none of the options, must not be passed over,
// or nothing when it may.
std::optional<std::string> refusal_of(std::string_view argument) {
  const std::string meant = likely_meant(argument);
  const std::string quoted = "argument '" + std::string(argument) + "'";
  if (argument.starts_with('-')) return "unknown option " + std::string(argument) + meant;
  if (auto found = find(argument, Place::start)) {
    switch (found->kind) {
      case Kind::dash:
        return quoted + " begins with " + found->what + ", not -" + meant;
      case Kind::blank:
        return quoted + " begins with " + found->what + meant;
      case Kind::shows_nothing: {
        // The argument is what the user sees: a word stays a word, and an
        // option or what is refused stays so behind what shows nothing.
        const std::string_view shown = seen(argument);
        if (!is_option(shown) && !is_help(shown) && !refusal_of(shown)) return std::nullopt;
        return quoted + " begins with " + found->what + meant;
      }
    }
  }
  if (slash_spelling(argument) != nullptr) return quoted + " is a DOS switch, not an option" + meant;
  return std::nullopt;
}

std::string version_text() {
  return "zandrel " + std::string(kVersion) +
         "\n"
         "Copyright (c) 2026 Zandrel developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace

std::string usage_text() {
  const HostUsage& host = host_usage();
  std::string text =
      "Usage: " + std::string(kSynopsis) + "\n"
      "\n"
      "Flags netmail. Run in the directory that holds the mail system's\n"
      "CONFIG.DOG, zandrel reads its MAIL line, lists the message files\n"
      "(N.MSG) of that mail directory, reports the highest message, and writes\n"
      "the byte X (88) at offset 179 of every message file, changing nothing\n"
      "else. It works in the current directory and asks nothing.\n"
      "\n"
      "Options:\n"
      "  -n, --dry-run  list and report as a run does, then name every file a run\n"
      "                 would flag, one per line, in place of the closing line;\n"
      "                 write nothing, not even DIRFILE\n";
  text += host.dry_run;
  text +=
      "  -h, --help, /? show this text, whatever other arguments stand beside it\n"
      "  --version      show the version\n"
      "Any other argument that begins with - (a mistyped option such as -dry-run),\n"
      "with another dash (an en or em dash, a minus sign, a hyphen) or with a\n"
      "blank, a dash after characters that show nothing (a zero-width joiner, a\n"
      "direction mark), and /n, /dry-run, /v or /version in any letter case end\n"
      "zandrel with status 2 before anything is read or written; /h and /help\n"
      "show this text. Other DOS switches (/Q) and plain words are ignored, as\n"
      "old batch files pass them, and each is named on standard error.\n"
      "\n";
  text += host.drives;
  text += "\n";
  text += host.keys;
  text +=
      "\n"
      "Exit status:\n"
      "    0  a normal end, or a run broken with " + std::string(host.break_key) + "\n"
      "    1  this text or the version could not be written\n"
      "    2  a mistyped option: nothing was read or written\n"
      "  otherwise the error number, after the line \"Error: N\" on standard\n"
      "  output (DOS error numbers, not sysexits.h codes):\n";
  for (ErrorNumber number : all_error_numbers()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %3d  %s\n", static_cast<int>(number),
                  std::string(error_text(number)).c_str());
    text += line;
  }
  text += "\n";
  text += host.more;
  return text;
}

Request read_arguments(const std::vector<std::string>& arguments) {
  bool help = false;
  bool version = false;
  bool dry_run = false;
  std::optional<std::string> refused;  // the first argument refused
  std::vector<std::string> notes;
  for (const std::string& argument : arguments) {
    if (is_help(argument)) {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--dry-run" || argument == "-n") {
      dry_run = true;
    } else if (auto why = refusal_of(argument)) {
      if (!refused) refused = std::move(why);
    } else if (argument.empty()) {
      notes.push_back("zandrel: an empty argument ignored");
    } else {
      notes.push_back("zandrel: argument " + argument + " ignored");
    }
  }
  // Whoever asks for help gets it, whatever stands beside it: it reads
  // and writes nothing but its own text.
  if (help) return Request{Action::answer, usage_text(), {}};
  if (refused) {
    return Request{Action::usage_error,
                   "zandrel: " + *refused + "; usage: " + std::string(kSynopsis), {}};
  }
  if (version) return Request{Action::answer, version_text(), {}};
  return Request{dry_run ? Action::dry_run : Action::run, "", std::move(notes)};
}

}  // namespace zandrel
