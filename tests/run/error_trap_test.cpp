// The error trap and the interrupt ending, over a real tree with one host
// call made to fail or one check point made to break.
#include "run/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/run.h"
#include "support/fake_keyboard.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/null_console.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// A number of two digits and one of a single digit together show that the blanks are fixed and not
// padding to a width. The diagnostic puts the host path in brackets after the DOS name, and with
// neither given it ends after the error's text.
TEST(ErrorTrap, ErrorLineHasABlankOnEachSideOfTheNumber) {
  EXPECT_EQ(error_line(ErrorNumber::file_not_found), "Error: 53 \r\n");
  EXPECT_EQ(error_line(ErrorNumber::illegal_function_call), "Error: 5 \r\n");
  RunError error(ErrorNumber::permission_denied, {"C:\\NET\\3.MSG", "/srv/fido/net/3.msg"});
  EXPECT_EQ(diagnostic_line(error),
            "zandrel: Permission denied: C:\\NET\\3.MSG (/srv/fido/net/3.msg)");
  EXPECT_EQ(diagnostic_line(RunError(ErrorNumber::subscript_out_of_range, {})),
            "zandrel: Subscript out of range");
}

// Runs the whole program on a temporary tree. The console, keyboard and call record are members,
// so a test can still look at them after the run has ended.
class WholeRun : public ::testing::Test {
 protected:
  WholeRun() : real_(real_files_for(tree_)), faulty_(*real_) {}
  int run_once() {
    Machine machine{faulty_, console_, keyboard_};
    return run(machine);
  }

  // Members are built in this order and destroyed in reverse. real_ is made from tree_, and
  // faulty_ refers to *real_, so moving one of them would leave a reference to something not yet
  // built.
  TempTree tree_;
  std::unique_ptr<FileServices> real_;
  FaultyFileServices faulty_;
  CapturingConsole console_;
  FakeKeyboard keyboard_;
};

TEST_F(WholeRun, TrapClosesOpenFilesAndEndsTheWatch) {
  mail_setup(tree_, {"1.MSG"});
  // The read fails once CONFIG.DOG is open, so a file is left for the trap to close. That close
  // has to be the last call of all.
  faulty_.fail(FakeCall::read, HostFailure::hardware_fault, "CONFIG.DOG");
  EXPECT_EQ(run_once(), 57);
  EXPECT_EQ(console_.out, "Error: 57 \r\n");
  EXPECT_FALSE(keyboard_.installed);
  EXPECT_EQ(faulty_.calls().back(), "close C:\\CONFIG.DOG");
}

TEST_F(WholeRun, FailureWhileTheTrapClosesFilesGivesTheFatalMessage) {
  mail_setup(tree_, {"1.MSG"});
  faulty_.fail(FakeCall::read, HostFailure::hardware_fault, "CONFIG.DOG");
  // This second failure strikes while the trap handles the first. The error line is already out,
  // so the fatal message follows it, and the status stays 57.
  faulty_.fail(FakeCall::close, HostFailure::hardware_fault, "CONFIG.DOG");
  EXPECT_EQ(run_once(), 57);
  EXPECT_EQ(console_.out,
            "Error: 57 \r\n\r\nDevice I/O error in module ZANDREL at closing files\r\n");
  EXPECT_FALSE(keyboard_.installed);
}

TEST_F(WholeRun, BreakWhileTheListingIsReadLeavesDirfile) {
  mail_setup(tree_, {"1.MSG", "2.MSG"});
  faulty_.on_call = [&](const std::string& call) {
    if (call.find("read") == 0 && call.find("DIRFILE") != std::string::npos) {
      // The break is only made pending here; the run notices it at its next check point. DIRFILE
      // is deleted after it has been read, so a break at this moment leaves it behind. A break
      // ends with status 0.
      keyboard_.break_pending = true;
    }
  };
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(console_.out, banner_line() + "*Break*");
  EXPECT_TRUE(tree_.exists("DIRFILE"));
  EXPECT_EQ(tree_.read("net/1.MSG"), patterned_bytes(500));
  EXPECT_FALSE(keyboard_.installed);
}

TEST_F(WholeRun, BreakBetweenTwoFilesLeavesTheFirstFlagged) {
  mail_setup(tree_, {"1.MSG", "2.MSG"});
  faulty_.on_call = [&](const std::string& call) {
    if (call.find("close") == 0 && call.find("1.MSG") != std::string::npos) {
      // Pending from the close of 1.MSG, the break is taken before 2.MSG is changed.
      keyboard_.break_pending = true;
    }
  };
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(console_.out, report_before_flagging("2.MSG") + "*Break*");
  EXPECT_EQ(tree_.read("net/1.MSG")[179], 'X');
  EXPECT_EQ(tree_.read("net/2.MSG"), patterned_bytes(500));
}

TEST_F(WholeRun, MessageFileThatVanishedAfterTheListingIsSkippedNotCreated) {
  mail_setup(tree_, {"1.MSG", "2.MSG", "3.MSG"});
  faulty_.on_call = [&](const std::string& call) {
    if (call.find("remove") == 0 && call.find("DIRFILE") != std::string::npos) {
      // DIRFILE is removed after the names are read and before flagging starts, so 2.MSG is in the
      // list but gone when its turn comes.
      std::filesystem::remove(tree_ / "net/2.MSG");
    }
  };
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(console_.out, flagged_report("3.MSG"));
  EXPECT_FALSE(tree_.exists("net/2.MSG"));
  EXPECT_EQ(tree_.read("net/1.MSG")[179], 'X');
  EXPECT_EQ(tree_.read("net/3.MSG")[179], 'X');
}

TEST_F(WholeRun, ReportLeavesOutTheByte255) {
  tree_.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  // The byte 0xFF alone is no UTF-8, which exFAT refuses in a name.
  if (std::string refused = tree_.make_file("net/1\xFF" "2.MSG", patterned_bytes(200)); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(console_.out, flagged_report("12.MSG"));
  // The report drops the byte, but the file is found and flagged under its full name. The literal
  // is split because the 2 would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(tree_.read("net/1\xFF" "2.MSG")[179], 'X');
}

}  // namespace
}  // namespace zandrel
