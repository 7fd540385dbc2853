// What this host's command line brings. The run names no implementation:
// the build picks the files behind it (platform/posix/ on Linux,
// platform/win32/ on Windows).
#pragma once

#include <string>
#include <vector>

namespace zandrel {

// The arguments after the program's name, as the user typed them: on Linux
// the bytes of argv; on Windows the wide command line as UTF-8, since the
// ANSI code page that main() is given turns a minus sign or a hyphen into
// the - of an option and other dashes into '?'.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace zandrel
