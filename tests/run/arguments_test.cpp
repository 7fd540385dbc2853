// What zandrel does with the arguments it is given, and what it tells on
// standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(Arguments, OtherArgumentsAreIgnored) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"foo"}, {"--help", "more"}, {"--verbose"}}) {
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOutcome outcome = run_with(tree, arguments);
    EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Arguments, DiagnosticNamesTheFileThatStoppedTheRun) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  ::chmod((tree / "net/2.MSG").c_str(), 0444);
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: 75 \r\n");
  EXPECT_EQ(outcome.err,
            "zandrel: Path/File access error: C:\\NET\\2.MSG (" + (tree / "net/2.MSG") + ")\n");
  RunOutcome missing = run_in(TempTree());
  EXPECT_EQ(missing.err.rfind("zandrel: File not found: C:\\", 0), 0u) << missing.err;
}

}  // namespace
}  // namespace zandrel
