// What zandrel does with the arguments it is given, and what it tells on
// standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

RunOutcome run_with(const TempTree& tree, std::vector<std::string> arguments) {
  return run_zandrel(options_in(tree, std::move(arguments)));
}

// --help (-h, /?) and --version answer on standard output and run
// nothing. Help wins wherever it stands, beside any argument, an unknown
// option too. The usage names every option, the keys, the drives and the
// statuses.
TEST(Arguments, AnswersAreGivenWithoutARun) {
  const std::vector<const char*> help = {"Usage: zandrel", "current directory", "ZANDREL_DRIVE_<L>",
                                         "Ctrl-\\", "Ctrl-Z", "Ctrl-C", "Exit status",
                                         "53  File not found", "75  Path/File access error",
                                         "--dry-run", "-n", "--help", "-h", "/?", "--version"};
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
      {{"--bogus", "--help"}, help},
      {{"-h", "-dry-run"}, help},
      {{"--version", "--help"}, help},
      {{"--version"}, {}, "Zandrel V4.3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    const auto before = snapshot(tree);
    RunOutcome answer = run_with(tree, c.arguments);
    EXPECT_EQ(answer.status, 0);
    for (const char* told : c.told) {
      EXPECT_NE(answer.out.find(told), std::string::npos) << told;
    }
    if (c.whole != nullptr) {
      EXPECT_EQ(answer.out, c.whole);
    }
    EXPECT_EQ(answer.err, "");
    EXPECT_TRUE(same_entries(snapshot(tree), before));
  }
}

TEST(Arguments, DosSwitchesAndPlainWordsAreIgnored) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"foo"}, {"/Q"}, {"/B", "extra"}, {"/?x"}}) {
    SCOPED_TRACE(arguments.front());
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOutcome outcome = run_with(tree, arguments);
    EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Arguments, AMistypedOptionIsRefusedBeforeAnythingIsTouched) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG"});
    const auto before = snapshot(tree);
    RunOutcome outcome = run_with(tree, c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "zandrel: " + c.told +
                               "; usage: zandrel [--dry-run | -n] [--help | -h | /?] [--version]\n");
    EXPECT_TRUE(same_entries(snapshot(tree), before));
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
  const std::set<int> help = statuses_in_help(run_with(tree, {"--help"}).out);
  std::ifstream page(ZANDREL_SOURCE_DIR "/man/zandrel.1");
  ASSERT_TRUE(page.is_open());
  EXPECT_EQ(statuses_in_manual_page(page), help);
  EXPECT_TRUE(help.contains(2) && help.contains(75));
}

TEST(Arguments, AnswersThatCannotBeWrittenEndNonZero) {
  for (const char* ask : {"--help", "--version"}) {
    SCOPED_TRACE(ask);
    TempTree tree;
    RunOptions options = options_in(tree, {ask});
    options.standard_output = "/dev/full";
    RunOutcome outcome = run_zandrel(options);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("standard output"), std::string::npos) << outcome.err;
  }
}

TEST(Arguments, DiagnosticNamesTheFileThatStoppedTheRun) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  ::chmod((tree / "net/2.MSG").c_str(), 0444);
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: 75 \r\n");
  EXPECT_EQ(outcome.err,
            "zandrel: Path/File access error: C:\\NET\\2.MSG (" + (tree / "net/2.MSG") +
                "): read-only file (no write permission)\n");
  RunOutcome missing = run_in(TempTree());
  EXPECT_EQ(missing.err.rfind("zandrel: File not found: C:\\", 0), 0u) << missing.err;
}

}  // namespace
}  // namespace zandrel
