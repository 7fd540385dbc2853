// Building blocks for whole runs: a mail tree as a user sets it up, and the
// report bytes a run must write.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace zandrel::testing {

// The first line of every report: the banner, CR LF.
std::string banner_line();
// The report of a run that ended with `number` right after the banner.
std::string banner_then_error(int number);
// The report of a run that found no message files.
std::string no_messages_report();
// The report of a run that flagged every file, naming `highest`.
std::string flagged_report(const std::string& highest);
// The report up to the spacer after the highest line.
std::string report_before_flagging(const std::string& highest);

// CONFIG.DOG with MAIL C:\NET\ and the message files under net/.
void mail_setup(const TempTree& tree, std::initializer_list<const char*> messages,
                std::size_t size = 500);

// Options to run zandrel in `tree` with ZANDREL_DRIVE_C mapped to it.
RunOptions options_in(const TempTree& tree, std::vector<std::string> arguments = {});
RunOutcome run_in(const TempTree& tree);

// Every entry below the top of `tree`, by its path relative to the top, with
// the bytes of each regular file; "<directory>", "<link to TARGET>" or
// "<other>" for the rest.
std::map<std::string, std::string> snapshot(const TempTree& tree);

// Whether two snapshots hold the same entries, and if not, which differ.
::testing::AssertionResult same_entries(const std::map<std::string, std::string>& actual,
                                       const std::map<std::string, std::string>& expected);

// `text` with each CR LF made LF: standard error and the answers to --help
// and --version as Linux writes them, whichever host wrote them.
std::string lf_lines(std::string text);

// Runs zandrel with `arguments` over a mail tree, and whether it refused
// them before anything was touched: status 2, nothing on standard output,
// "zandrel: " `told` "; usage: ..." as the one line on standard error, and
// the tree as it was.
::testing::AssertionResult refuses(const std::vector<std::string>& arguments,
                                   const std::string& told);

// Every byte of `bytes` as \xHH, as a diagnostic shows a character that
// shows nothing.
std::string escaped_bytes(std::string_view bytes);

// A character of Unicode's data, in UTF-8, with its number ("U+2060").
struct UnicodeCharacter {
  std::string bytes;
  std::string number;
};

// The rows of the tables that check what shows nothing: the first and the
// last character of every range of the characters that show nothing.
std::vector<UnicodeCharacter> characters_that_show_nothing();

// Every dash of Unicode but the ASCII -.
std::vector<UnicodeCharacter> unicode_dashes();

// A row's description as the name of a test of its own ("a read-only
// file" gives "AReadOnlyFile"): letters and digits, each word capitalised.
std::string case_name(std::string_view what);

// Whether `text` is one line (ending in one line end) of plain text: valid
// UTF-8 without a control character, C0 or C1, before its line end; where
// the console reads a code page, without a control byte.
bool one_plain_line(std::string_view text);

}  // namespace zandrel::testing
