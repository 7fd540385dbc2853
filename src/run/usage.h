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

// --dry-run or -n anywhere asks for a dry run; --help or --version anywhere
// (and -h or /? as the sole argument) for the answer. Any other argument
// that begins with -, and -h or /? beside other arguments, is a usage
// error, since a mistyped option must never become a run that flags the
// mail. Every other argument (a DOS switch such as /Q, or a plain word) is
// ignored, as old batch files pass them.
Request read_arguments(int argc, const char* const* argv);

std::string usage_text();

}  // namespace zandrel
