#include "run/usage.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error_numbers.h"
#include "base/version.h"
#include "platform/command_line.h"

namespace zandrel {

namespace {

constexpr std::string_view kSynopsis = "zandrel [--dry-run | -n] [--help | -h | /?] [--version]";
constexpr std::string_view kOptions[] = {"--dry-run", "-n", "--help", "-h", "/?", "--version"};

// Characters that may stand at the start of an argument where the user
// meant none, or meant the - of an option: what a web page, a word
// processor or a quoted shell variable makes of what was typed.
struct LookAlike {
  std::uint32_t first;
  std::uint32_t last;
  std::string_view name;
};

// Every character Unicode counts as a dash, and the soft hyphen.
constexpr LookAlike kDashes[] = {
    {0x00AD, 0x00AD, "a soft hyphen"},
    {0x058A, 0x058A, "an Armenian hyphen"},
    {0x05BE, 0x05BE, "a Hebrew maqaf"},
    {0x1400, 0x1400, "a Canadian syllabics hyphen"},
    {0x1806, 0x1806, "a Mongolian soft hyphen"},
    {0x2010, 0x2010, "a hyphen"},
    {0x2011, 0x2011, "a non-breaking hyphen"},
    {0x2012, 0x2012, "a figure dash"},
    {0x2013, 0x2013, "an en dash"},
    {0x2014, 0x2014, "an em dash"},
    {0x2015, 0x2015, "a horizontal bar"},
    {0x2053, 0x2053, "a swung dash"},
    {0x207B, 0x207B, "a superscript minus"},
    {0x208B, 0x208B, "a subscript minus"},
    {0x2212, 0x2212, "a minus sign"},
    {0x2E17, 0x2E17, "a double oblique hyphen"},
    {0x2E1A, 0x2E1A, "a hyphen with diaeresis"},
    {0x2E3A, 0x2E3B, "a long dash"},
    {0x2E40, 0x2E40, "a double hyphen"},
    {0x2E5D, 0x2E5D, "an oblique hyphen"},
    {0x301C, 0x301C, "a wave dash"},
    {0x3030, 0x3030, "a wavy dash"},
    {0x30A0, 0x30A0, "a double hyphen"},
    {0xFE31, 0xFE32, "a vertical dash"},
    {0xFE58, 0xFE58, "a small em dash"},
    {0xFE63, 0xFE63, "a small hyphen-minus"},
    {0xFF0D, 0xFF0D, "a fullwidth hyphen-minus"},
    {0x10EAD, 0x10EAD, "a Yezidi hyphenation mark"},
};

// Blanks that a quoted "$OPTS", a pasted line or a text editor put around
// an argument.
constexpr LookAlike kBlanks[] = {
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

std::string utf8(std::uint32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code_point >> 18));
    bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

// Where a look-alike is looked for in a text.
enum class Place { start, end };

// The look-alike of `table` at `place` in `text`, when there is one: its
// length in bytes and how to name it.
struct Found {
  std::size_t length = 0;
  std::string what;
};

template <std::size_t N>
std::optional<Found> find(std::string_view text, Place place, const LookAlike (&table)[N]) {
  for (const LookAlike& look_alike : table) {
    for (std::uint32_t code_point = look_alike.first; code_point <= look_alike.last; ++code_point) {
      const std::string bytes = utf8(code_point);
      if (place == Place::start ? !text.starts_with(bytes) : !text.ends_with(bytes)) continue;
      std::string what(look_alike.name);
      if (code_point >= 0x80) {
        char number[16];
        std::snprintf(number, sizeof number, " (U+%04X)", static_cast<unsigned>(code_point));
        what += number;
      }
      return Found{bytes.size(), what};
    }
  }
  return std::nullopt;
}

std::optional<Found> find_byte(std::string_view text, Place place, bool dash) {
  if (text.empty()) return std::nullopt;
  const auto byte = static_cast<unsigned char>(place == Place::start ? text.front() : text.back());
  for (const LookAlikeByte& look_alike : kCodePageBytes) {
    if (look_alike.dash != dash || byte != look_alike.byte) continue;
    char what[96];
    std::snprintf(what, sizeof what, "the byte 0x%02X, %.*s", look_alike.byte,
                  static_cast<int>(look_alike.name.size()), look_alike.name.data());
    return Found{1, what};
  }
  return std::nullopt;
}

std::optional<Found> leading_dash(std::string_view text) {
  if (auto dash = find(text, Place::start, kDashes)) return dash;
  return find_byte(text, Place::start, true);
}

std::optional<Found> blank(std::string_view text, Place place) {
  if (auto blank = find(text, place, kBlanks)) return blank;
  return find_byte(text, place, false);
}

bool is_option(std::string_view argument) {
  for (std::string_view option : kOptions) {
    if (argument == option) return true;
  }
  return false;
}

// The option a refused argument most likely meant: the argument without
// the blanks around it and with every dash that leads it taken as -, or
// that with one - more, since a long option written with one dash
// (-dry-run) is the likeliest slip and a word processor makes one en dash
// of two.
std::string likely_meant(std::string_view argument) {
  while (auto found = blank(argument, Place::start)) argument.remove_prefix(found->length);
  while (auto found = blank(argument, Place::end)) argument.remove_suffix(found->length);
  std::string meant;
  for (;;) {
    if (argument.starts_with('-')) {
      argument.remove_prefix(1);
    } else if (auto dash = leading_dash(argument)) {
      argument.remove_prefix(dash->length);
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

// Why `argument`, which is none of the options, must not be passed over,
// or nothing when it may.
std::optional<std::string> refusal_of(std::string_view argument) {
  const std::string meant = likely_meant(argument);
  if (argument.starts_with('-')) return "unknown option " + std::string(argument) + meant;
  if (auto dash = leading_dash(argument)) {
    return "argument '" + std::string(argument) + "' begins with " + dash->what + ", not -" + meant;
  }
  if (auto found = blank(argument, Place::start)) {
    return "argument '" + std::string(argument) + "' begins with " + found->what + meant;
  }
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
      "blank ends zandrel with status 2 before anything is read or written. DOS\n"
      "switches (/Q) and plain words are ignored, as old batch files pass them,\n"
      "and each is named on standard error.\n"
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
    if (argument == "--help" || argument == "-h" || argument == "/?") {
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
