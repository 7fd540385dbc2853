// What zandrel makes of its arguments, and what it says about itself when
// asked with --help or --version.
#pragma once

#include <string>

namespace zandrel {

enum class Action {
  run,          // flag the message files
  dry_run,      // list and report, flag nothing, write nothing
  answer,       // write `text` to standard output: the usage or the version
  usage_error,  // write `text` to standard error and exit 2
};

struct Request {
  Action action = Action::run;
  std::string text;
};

// --help, -h or /? anywhere asks for the usage, whatever stands beside it.
// Otherwise any other argument that begins with - is a usage error, since
// a mistyped option must never become a run that flags the mail; then
// --version anywhere asks for the version, and --dry-run or -n for a dry
// run. Every other argument (a DOS switch such as /Q, or a plain word) is
// ignored, as old batch files pass them.
Request read_arguments(int argc, const char* const* argv);

std::string usage_text();

}  // namespace zandrel
