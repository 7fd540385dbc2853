/*
 * Hands the program its arguments without the program name, and the usage texts for this host.
 */
#include "platform/command_line.h"

namespace zandrel {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start
  // behind the end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const HostUsage& host_usage() {
  static const HostUsage usage{
      "",
      "Environment:\n"
      "  ZANDREL_DRIVE_<L>  the host directory that is the root of drive L:\n"
      "                     (L from A to Z); without ZANDREL_DRIVE_C, C: is /\n",
      "Keys while it runs:\n"
      "  Ctrl-\\  breaks the run     Ctrl-Z  pauses it until a key\n"
      "  Ctrl-C  does nothing\n",
      "Ctrl-\\",
      "The manual page tells the whole of it: man zandrel\n",
  };
  return usage;
}

}  // namespace zandrel
