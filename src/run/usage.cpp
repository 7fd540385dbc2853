#include "run/usage.h"

#include <cstdio>
#include <string_view>

#include "base/error_numbers.h"

namespace zandrel {

std::string usage_text() {
  std::string text =
      "Usage: zandrel [--help | --version]\n"
      "\n"
      "Flags netmail. Run in the directory that holds the mail system's\n"
      "CONFIG.DOG, zandrel reads its MAIL line, lists the message files\n"
      "(N.MSG) of that mail directory, reports the highest message, and writes\n"
      "the byte X (88) at offset 179 of every message file, changing nothing\n"
      "else. It works in the current directory and asks nothing.\n"
      "\n"
      "Environment:\n"
      "  ZANDREL_DRIVE_<L>  the host directory that is the root of drive L:\n"
      "                     (L from A to Z); without ZANDREL_DRIVE_C, C: is /\n"
      "\n"
      "Keys while it runs:\n"
      "  Ctrl-\\  breaks the run     Ctrl-Z  pauses it until a key\n"
      "  Ctrl-C  does nothing\n"
      "\n"
      "Exit status: 0 after a normal end or a break; otherwise the error\n"
      "number, after the line \"Error: N\" on standard output:\n";
  for (ErrorNumber number : all_error_numbers()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %3d  %s\n", static_cast<int>(number),
                  std::string(error_text(number)).c_str());
    text += line;
  }
  return text;
}

std::optional<std::string> answer_for_arguments(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h" || argument == "/?") return usage_text();
  if (argument == "--version") return std::string("Zandrel V4.3\n");
  return std::nullopt;
}

}  // namespace zandrel
