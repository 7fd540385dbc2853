// Whole runs of the built program, as a user starts it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/lock_holder.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(Run, NewUserWithoutMessagesGetsTheExactReport) {
  TempTree tree;
  tree.write("CONFIG.DOG", "SYSOP Fido\r\nMAIL C:\\NET\\\r\n");
  tree.make_directory("net");
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, no_messages_report());
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

TEST(Run, DefaultDriveCIsTheHostRoot) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL\r\n");
  RunOptions options;
  options.directory = tree.path();
  RunOutcome outcome = run_zandrel(options);
  EXPECT_EQ(outcome.out, no_messages_report());
  EXPECT_EQ(outcome.status, 0);
}

TEST(Run, ConfigDogFailuresWriteOnlyTheErrorLine) {
  const struct {
    const char* what;
    std::string bytes;  // "<dir>" a directory, "<none>" nothing, "<locked>" locked
    int number;
  } cases[] = {
      {"missing", "<none>", 53},
      {"empty", "", 62},
      {"a directory", "<dir>", 75},
      {"locked by another process", "<locked>", 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.bytes == "<dir>") {
      tree.make_directory("CONFIG.DOG");
    } else if (c.bytes == "<locked>") {
      tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
    } else if (c.bytes != "<none>") {
      tree.write("CONFIG.DOG", c.bytes);
    }
    std::unique_ptr<LockHolder> lock;
    if (c.bytes == "<locked>") {
      lock = std::make_unique<LockHolder>(tree / "CONFIG.DOG", OtherLock::flock_exclusive);
    }
    RunOutcome outcome = run_in(tree);
    EXPECT_EQ(outcome.out, "Error: " + std::to_string(c.number) + " \r\n");
    EXPECT_EQ(outcome.status, c.number);
    EXPECT_FALSE(tree.exists("DIRFILE"));
  }
}

TEST(Run, FailureInTheListingCommandWritesNothingOfTheReport) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL C:\\" + std::string(103, 'N') + "\r\n");  // 106
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, "Error: 5 \r\n");
  EXPECT_EQ(outcome.status, 5);
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

TEST(Run, LaterFailureLeavesTheReportWhereItHadGot) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  // No write permission: the read-only attribute on Windows.
  std::filesystem::permissions(tree / "net/2.MSG", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: 75 \r\n");
  EXPECT_EQ(outcome.status, 75);
}

}  // namespace
}  // namespace zandrel
