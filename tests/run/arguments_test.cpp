// What zandrel does with the arguments it is given, and what it tells on
// standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

RunOutcome run_with(const TempTree& tree, std::vector<std::string> arguments) {
  return run_zandrel(options_in(tree, std::move(arguments)));
}

TEST(Arguments, HelpAndVersionAnswerWithoutRunning) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  for (const char* ask : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(ask);
    RunOutcome help = run_with(tree, {ask});
    EXPECT_EQ(help.status, 0);
    for (const char* told : {"Usage: zandrel", "current directory", "ZANDREL_DRIVE_<L>",
                             "Ctrl-\\", "Ctrl-Z", "Ctrl-C", "Exit status", "53  File not found",
                             "75  Path/File access error"}) {
      EXPECT_NE(help.out.find(told), std::string::npos) << told;
    }
  }
  RunOutcome version = run_with(tree, {"--version"});
  EXPECT_EQ(version.out, "Zandrel V4.3\n");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
}

TEST(Arguments, DosSwitchesAreIgnored) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"foo"}, {"/Q"}, {"-x", "/B"}}) {
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOutcome outcome = run_with(tree, arguments);
    EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Arguments, AnUnknownDoubleDashOptionChangesNothing) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--bogus"}, {"--verbose"}, {"/Q", "--dryrun"}}) {
    SCOPED_TRACE(arguments.back());
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOutcome outcome = run_with(tree, arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("zandrel: unknown option " + arguments.back() + "; usage: zandrel", 0), 0u)
        << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
    EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
    EXPECT_FALSE(tree.exists("DIRFILE"));
  }
}

TEST(Arguments, HelpListsEveryOptionAndAnswersAmongOtherArguments) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  RunOutcome help = run_with(tree, {"--help", "extra"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--dry-run", "-n", "--help", "-h", "/?", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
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
