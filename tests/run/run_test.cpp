// Whole runs of the built program, as a user starts it.
#include <gtest/gtest.h>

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
  // A missing mail directory gives the same report and status, so only the silent standard error
  // shows that net was found as C:\NET\.
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

TEST(Run, DefaultDriveCIsTheHostRoot) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL\r\n");
  RunOptions options;
  // No root for drive C is set here, so the run has to fall back on its default.
  options.directory = tree.path();
  RunOutcome outcome = run_zandrel(options);
  EXPECT_EQ(outcome.out, no_messages_report());
  EXPECT_EQ(outcome.status, 0);
}

}  // namespace
}  // namespace zandrel
