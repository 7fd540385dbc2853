// What this host's command line brings, and what the usage says of the host
// itself. The run names no implementation: the build picks the files behind
// it (platform/posix/ on Linux, platform/win32/ on Windows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The arguments after the program's name, as the user typed them: on Linux
// the bytes of argv; on Windows the wide command line as UTF-8, since the
// ANSI code page that main() is given turns a minus sign or a hyphen into
// the - of an option and other dashes into '?'.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The parts of the usage that describe this host, each a run of whole
// lines (LF-ended) but `break_key`.
struct HostUsage {
  std::string_view dry_run;    // what a dry run cannot foretell here; may be empty
  std::string_view drives;     // how drive letters are found, heading and all
  std::string_view keys;       // the keys a run heeds, heading and all
  std::string_view break_key;  // the key that breaks a run, for the status 0 line
  std::string_view more;       // where the whole story is told: the last line
};
const HostUsage& host_usage();

}  // namespace zandrel
