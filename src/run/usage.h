// What zandrel makes of its arguments, and what it says about itself when
// asked with --help or --version.
#pragma once

#include <string>
#include <vector>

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
  // For a run or a dry run: the lines that name each ignored argument, for
  // standard error before the run starts.
  std::vector<std::string> notes;
};

// `arguments` are those after the program's name. --help, -h, /? or /h
// and /help in any letter case anywhere ask for the usage, whatever stands
// beside it. Otherwise an argument is a usage error, since a mistyped
// option must never become a run that flags the mail, when it begins with
// -, with another dash (every character Unicode counts as a dash, and the
// few that look like one), or with a blank; when it begins with characters
// that show nothing and then any of these, or an option; and when it spells
// another option as a DOS switch in any letter case (/n, /dry-run, /v,
// /version). Then --version anywhere asks for the version, and --dry-run
// or -n for a dry run. Every other argument (a DOS switch such as /Q, or a
// plain word) is ignored, as old batch files pass them, and named in
// `notes`.
Request read_arguments(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace zandrel
