// What zandrel does with the arguments it is given, and what it tells on
// standard error, on either host: the arguments go through each host's own
// command line (the wide one on Windows).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_names.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

RunOutcome run_with(const TempTree& tree, std::vector<std::string> arguments) {
  return run_zandrel(options_in(tree, std::move(arguments)));
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// Whether zandrel refused `argument` before anything was touched (status
// 2, nothing on standard output, one line on standard error that quotes it
// and ends with the usage), naming what it likely meant.
::testing::AssertionResult refused_meaning(const std::string& argument, const std::string& meant) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  const auto before = snapshot(tree);
  const RunOutcome outcome = run_with(tree, {argument});
  const std::string err = lf_lines(outcome.err);
  if (outcome.status != 2 || !outcome.out.empty() || !err.starts_with("zandrel: argument '") ||
      err.find(" (did you mean " + meant + "?); usage: zandrel [") == std::string::npos ||
      !one_plain_line(err)) {
    return ::testing::AssertionFailure() << "status " << outcome.status << ", standard output \""
                                         << outcome.out << "\", standard error \"" << outcome.err
                                         << "\"";
  }
  return same_entries(snapshot(tree), before);
}

constexpr const char* kVersion =
    "zandrel 4.3\n"
    "Copyright (c) 2026 Zandrel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// --help (-h, /?) and --version answer on standard output and run nothing.
// Help wins wherever it stands, beside any argument, a refused one too;
// --version beside words and switches. The usage names every option, the
// keys, the drives and the statuses.
TEST(Arguments, AnswersAreGivenWithoutARun) {
  const std::vector<const char*> help = {"Usage: zandrel", "current directory", "ZANDREL_DRIVE_<L>",
                                         "Ctrl-C", "Exit status", "53  File not found",
                                         "75  Path/File access error", "--dry-run", "-n",
                                         "--help", "-h", "/?", "--version"};
  const struct {
    std::vector<std::string> arguments;
    std::vector<const char*> told;  // each somewhere in the answer
    const char* whole = nullptr;    // the whole answer, when it is known
  } cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"/?"}, help},
      {{"--help", "extra"}, help},
      {{"-h", "extra"}, help},
      {{"extra", "/?"}, help},
      {{"-n", "-h"}, help},
      {{"--dry-run", "/Q", "--help"}, help},
      {{"--bogus", "--help"}, help},
      {{"-h", "-dry-run"}, help},
      {{"\u2013n", "/?"}, help},
      {{" --dry-run", "--help"}, help},
      {{"--version", "--help"}, help},
      {{"/h"}, help},
      {{"/H"}, help},
      {{"/help"}, help},
      {{"/HELP", "extra"}, help},
      {{"/n", "/Help"}, help},
      {{"--version"}, {}, kVersion},
      {{"/Q", "--version", "extra"}, {}, kVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    const auto before = snapshot(tree);
    RunOutcome answer = run_with(tree, c.arguments);
    EXPECT_EQ(answer.status, 0);
    const std::string text = lf_lines(answer.out);
    for (const char* told : c.told) {
      EXPECT_NE(text.find(told), std::string::npos) << told;
    }
    if (c.whole != nullptr) {
      EXPECT_EQ(text, c.whole);
    }
    EXPECT_EQ(answer.err, "");
    EXPECT_TRUE(same_entries(snapshot(tree), before));
  }
}

// DOS callers pass switches and words: the run goes on, and standard error
// names each argument it passed over, shown as plain text. In this table and
// the next, a character that shows nothing is quoted as its bytes, \xHH, on
// either host, and the rest as typed, in the console's code page on Windows.
TEST(Arguments, DosSwitchesAndPlainWordsAreIgnoredAndNamed) {
  const struct {
    std::vector<std::string> arguments;
    std::string told;  // standard error
  } cases[] = {
      {{"foo"}, "zandrel: argument foo ignored\n"},
      {{"dry-run"}, "zandrel: argument dry-run ignored\n"},
      {{"/Q"}, "zandrel: argument /Q ignored\n"},
      {{"/?x"}, "zandrel: argument /?x ignored\n"},
      {{"/hx"}, "zandrel: argument /hx ignored\n"},
      {{"/nn"}, "zandrel: argument /nn ignored\n"},
      {{"/dryrun"}, "zandrel: argument /dryrun ignored\n"},
      {{"/-n"}, "zandrel: argument /-n ignored\n"},
      {{"\u2060foo"}, "zandrel: argument " + escaped_bytes("\u2060") + "foo ignored\n"},
      {{"\u2060"}, "zandrel: argument " + escaped_bytes("\u2060") + " ignored\n"},
      {{"/B", "extra"}, "zandrel: argument /B ignored\nzandrel: argument extra ignored\n"},
      {{"a\u2013b"}, "zandrel: argument a\u2013b ignored\n"},
      {{"caf\u00E9"}, "zandrel: argument caf\u00E9 ignored\n"},
      {{"foo\x1b]0;x\x07"}, "zandrel: argument foo\\x1B]0;x\\x07 ignored\n"},
      {{""}, "zandrel: an empty argument ignored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOutcome outcome = run_with(tree, c.arguments);
    EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(lf_lines(outcome.err), typed_as_shown(c.told));
    EXPECT_EQ(tree.read("net/1.MSG")[179], 'X');
  }
}

// A mistyped option, and any argument that begins with a dash other than -
// or with a blank (what a web page, a word processor or a quoted "$OPTS"
// makes of an option), ends zandrel with status 2 before anything is read
// or written, with the option it likely meant.
TEST(Arguments, WhatLooksLikeAnOptionIsRefusedBeforeAnythingIsTouched) {
  const struct {
    std::vector<std::string> arguments;
    std::string told;  // what the line on standard error says before the usage
  } cases[] = {
      {{"-dry-run"}, "unknown option -dry-run (did you mean --dry-run?)"},
      {{"-help"}, "unknown option -help (did you mean --help?)"},
      {{"-version"}, "unknown option -version (did you mean --version?)"},
      {{"-v"}, "unknown option -v"},
      {{"-V"}, "unknown option -V"},
      {{"-?"}, "unknown option -?"},
      {{"-"}, "unknown option -"},
      {{"--"}, "unknown option --"},
      {{"-x", "/B"}, "unknown option -x"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"/Q", "--dryrun"}, "unknown option --dryrun"},
      {{"--dry-run", "-N"}, "unknown option -N"},
      {{"--version", "-x"}, "unknown option -x"},
      {{"--dry-run\r"}, "unknown option --dry-run\\x0D (did you mean --dry-run?)"},
      {{"\u2013n"}, "argument '\u2013n' begins with an en dash (U+2013), not - (did you mean -n?)"},
      {{"\u2013dry-run"},
       "argument '\u2013dry-run' begins with an en dash (U+2013), not - (did you mean --dry-run?)"},
      {{"\u2014dry-run"},
       "argument '\u2014dry-run' begins with an em dash (U+2014), not - (did you mean --dry-run?)"},
      {{"\u2212n"}, "argument '\u2212n' begins with a minus sign (U+2212), not - (did you mean -n?)"},
      {{"\u2212\u2212dry-run"},
       "argument '\u2212\u2212dry-run' begins with a minus sign (U+2212), not - "
       "(did you mean --dry-run?)"},
      {{"\uFF0Dn"},
       "argument '\uFF0Dn' begins with a fullwidth hyphen-minus (U+FF0D), not - "
       "(did you mean -n?)"},
      {{"\u2010n"}, "argument '\u2010n' begins with a hyphen (U+2010), not - (did you mean -n?)"},
      {{"\u2011n"},
       "argument '\u2011n' begins with a non-breaking hyphen (U+2011), not - (did you mean -n?)"},
      {{"\u2012n"}, "argument '\u2012n' begins with a figure dash (U+2012), not - (did you mean -n?)"},
      {{"\u2015version"},
       "argument '\u2015version' begins with a horizontal bar (U+2015), not - "
       "(did you mean --version?)"},
      {{"\uFE58n"}, "argument '\uFE58n' begins with a small em dash (U+FE58), not - (did you mean -n?)"},
      {{"\uFE63n"},
       "argument '\uFE63n' begins with a small hyphen-minus (U+FE63), not - (did you mean -n?)"},
      {{"\u00ADn"},
       "argument '" + escaped_bytes("\u00AD") +
           "n' begins with a soft hyphen (U+00AD), not - (did you mean -n?)"},
      {{"\u02D7n"},
       "argument '\u02D7n' begins with a modifier letter minus sign (U+02D7), not - "
       "(did you mean -n?)"},
      {{"\u2043dry-run"},
       "argument '\u2043dry-run' begins with a hyphen bullet (U+2043), not - "
       "(did you mean --dry-run?)"},
      {{"\u2796n"},
       "argument '\u2796n' begins with a heavy minus sign (U+2796), not - (did you mean -n?)"},
      {{"\u2013"}, "argument '\u2013' begins with an en dash (U+2013), not -"},
      {{"/Q", "\u2013x"}, "argument '\u2013x' begins with an en dash (U+2013), not -"},
      {{" --dry-run"}, "argument ' --dry-run' begins with a blank (did you mean --dry-run?)"},
      {{"\t-n"}, "argument '\\x09-n' begins with a tab (did you mean -n?)"},
      {{"\u00A0-n"},
       "argument '\u00A0-n' begins with a no-break space (U+00A0) (did you mean -n?)"},
      {{" /?"}, "argument ' /?' begins with a blank (did you mean /?" "?)"},
      {{" foo"}, "argument ' foo' begins with a blank"},
      // What shows nothing before a dash: the option is there to the eye.
      {{"\u2060-n"},
       "argument '" + escaped_bytes("\u2060") +
           "-n' begins with a character that shows nothing (U+2060) (did you mean -n?)"},
      {{"\u200D\u200C--dry-run"},
       "argument '" + escaped_bytes("\u200D\u200C") +
           "--dry-run' begins with a character that shows nothing (U+200D) "
           "(did you mean --dry-run?)"},
      {{"\u2066-n\u2069"},
       "argument '" + escaped_bytes("\u2066") + "-n" + escaped_bytes("\u2069") +
           "' begins with a character that shows nothing (U+2066) (did you mean -n?)"},
      {{"\u200E \u2013n"},
       "argument '" + escaped_bytes("\u200E") +
           " \u2013n' begins with a character that shows nothing (U+200E) (did you mean -n?)"},
      {{"\U000E0041\uFE0F-x"},
       "argument '" + escaped_bytes("\U000E0041\uFE0F") +
           "-x' begins with a character that shows nothing (U+E0041)"},
      {{"\u2060/?"},
       "argument '" + escaped_bytes("\u2060") +
           "/?' begins with a character that shows nothing (U+2060) (did you mean /?" "?)"},
      {{"\u2060 foo"},
       "argument '" + escaped_bytes("\u2060") +
           " foo' begins with a character that shows nothing (U+2060)"},
      {{"\u2060/h"},
       "argument '" + escaped_bytes("\u2060") +
           "/h' begins with a character that shows nothing (U+2060) (did you mean -h?)"},
      {{"\u2060/N"},
       "argument '" + escaped_bytes("\u2060") +
           "/N' begins with a character that shows nothing (U+2060) (did you mean -n?)"},
      // The options spelt as DOS switches, as Windows users type them.
      {{"/n"}, "argument '/n' is a DOS switch, not an option (did you mean -n?)"},
      {{"/N"}, "argument '/N' is a DOS switch, not an option (did you mean -n?)"},
      {{"/dry-run"}, "argument '/dry-run' is a DOS switch, not an option (did you mean --dry-run?)"},
      {{"/Q", "/DRY-RUN"},
       "argument '/DRY-RUN' is a DOS switch, not an option (did you mean --dry-run?)"},
      {{"/v"}, "argument '/v' is a DOS switch, not an option (did you mean --version?)"},
      {{"/V"}, "argument '/V' is a DOS switch, not an option (did you mean --version?)"},
      {{"/Version"}, "argument '/Version' is a DOS switch, not an option (did you mean --version?)"},
      {{"--version", "/VERSION"},
       "argument '/VERSION' is a DOS switch, not an option (did you mean --version?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    EXPECT_TRUE(refuses(c.arguments, c.told));
  }
}

// Every character that shows nothing, before an option, and every dash of
// Unicode in place of its -: each refused before anything is touched.
TEST(Arguments, NoCharacterThatShowsNothingAndNoDashMakesAnOptionARun) {
  for (const UnicodeCharacter& character : characters_that_show_nothing()) {
    SCOPED_TRACE(character.number + " before -n");
    EXPECT_TRUE(refused_meaning(character.bytes + "-n", "-n"));
  }
  for (const UnicodeCharacter& dash : unicode_dashes()) {
    SCOPED_TRACE(dash.number + " for -");
    EXPECT_TRUE(refused_meaning(dash.bytes + "n", "-n"));
  }
}

// The statuses that --help lists: the leading numbers of the lines after
// "Exit status:".
std::set<int> statuses_in_help(const std::string& help) {
  std::set<int> statuses;
  std::istringstream lines(help.substr(help.find("Exit status:")));
  for (std::string line; std::getline(lines, line);) {
    int status = 0;
    if (std::sscanf(line.c_str(), " %d ", &status) == 1) statuses.insert(status);
  }
  return statuses;
}

// The statuses that the manual page lists: the numbers that head the items
// of its EXIT STATUS section (".TP", then ".B 25, 57").
std::set<int> statuses_in_manual_page(std::istream& page) {
  std::set<int> statuses;
  bool in_section = false;
  bool item_head = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) in_section = line == ".SH EXIT STATUS";
    if (in_section && item_head && line.starts_with(".B ")) {
      std::istringstream numbers(line.substr(3));
      for (std::string number; std::getline(numbers, number, ',');) statuses.insert(std::stoi(number));
    }
    item_head = line == ".TP";
  }
  return statuses;
}

TEST(Arguments, HelpAndManualPageGiveTheSameExitStatuses) {
  TempTree tree;
  const std::set<int> help = statuses_in_help(lf_lines(run_with(tree, {"--help"}).out));
  std::ifstream page(ZANDREL_SOURCE_DIR "/man/zandrel.1");
  ASSERT_TRUE(page.is_open());
  EXPECT_EQ(statuses_in_manual_page(page), help);
  EXPECT_TRUE(help.contains(2) && help.contains(75));
}

}  // namespace
}  // namespace zandrel
