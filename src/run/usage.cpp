#include "run/usage.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error_numbers.h"
#include "base/version.h"

namespace zandrel {

namespace {

constexpr std::string_view kSynopsis = "zandrel [--dry-run | -n] [--help | -h | /?] [--version]";
constexpr std::string_view kLongOptions[] = {"--dry-run", "--help", "--version"};


// A long option written with one dash (-dry-run) is the likeliest slip.
std::string likely_meant(std::string_view argument) {
  for (std::string_view option : kLongOptions) {
    if (argument == option.substr(1)) return " (did you mean " + std::string(option) + "?)";
  }
  return "";
}

}  // namespace

std::string usage_text() {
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
      "                 would flag, one per line; write nothing, not even DIRFILE\n"
      "  -h, --help, /? show this text, whatever other arguments stand beside it\n"
      "  --version      show the version\n"
      "Any other argument that begins with - (a mistyped option such as -dry-run)\n"
      "ends zandrel with status 2 before anything is read or written. DOS\n"
      "switches (/Q) and plain words are ignored, as old batch files pass them.\n"
      "\n"
      "Environment:\n"
      "  ZANDREL_DRIVE_<L>  the host directory that is the root of drive L:\n"
      "                     (L from A to Z); without ZANDREL_DRIVE_C, C: is /\n"
      "\n"
      "Keys while it runs:\n"
      "  Ctrl-\\  breaks the run     Ctrl-Z  pauses it until a key\n"
      "  Ctrl-C  does nothing\n"
      "\n"
      "Exit status:\n"
      "    0  a normal end, or a run broken with Ctrl-\\\n"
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
  return text;
}

Request read_arguments(int argc, const char* const* argv) {
  Request request;
  bool help = false;
  bool version = false;
  std::optional<std::string> refused;  // the first argument refused
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--dry-run" || argument == "-n") {
      request.action = Action::dry_run;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument.starts_with('-') && !refused) {
      refused = "unknown option " + std::string(argument) + likely_meant(argument);
    }
  }
  // Whoever asks for help gets it, as GNU programs give it, whatever
  // stands beside it.
  if (help) return Request{Action::answer, usage_text()};
  if (refused) {
    return Request{Action::usage_error,
                   "zandrel: " + *refused + "; usage: " + std::string(kSynopsis)};
  }
  if (version) return Request{Action::answer, std::string(kBanner) + "\n"};
  return request;
}

}  // namespace zandrel
