// Whole runs against a neighbour who rewrites DIRFILE or swaps the mail
// directory between the listing and the flagging: no file outside the
// directory that was listed is ever written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/faulty_file_services.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// A hostile neighbour rewrites DIRFILE between the listing and its reading:
// no line of it may send a write outside the mail directory.
TEST(ListedDirectory, ListingNamesNeverLeaveTheMailDirectory) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  tree.write("out/1.MSG", patterned_bytes(500));
  tree.write("out/2.MSG", patterned_bytes(500));
  auto real = real_files_for(tree);
  FaultyFileServices neighbour(*real);
  neighbour.on_call = [&tree](const std::string& call) {
    if (call.rfind("open", 0) == 0 && call.find("DIRFILE") != std::string::npos) {
      tree.write("DIRFILE",
                 "1        MSG\r\n"
                 "..\\OUT\\1 MSG\r\n"
                 "../OUT/2 MSG\r\n"
                 "C:\\OUT\\1MSG\r\n"
                 "\\OUT\\2  MSG\r\n"
                 "2        MSG\r\n");
    }
  };
  const InProcessOutcome outcome = run_over(neighbour);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
  EXPECT_EQ(tree.read("out/1.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("out/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("net/1.MSG")[179], 'X');
  EXPECT_EQ(tree.read("net/2.MSG")[179], 'X');
}


// The mail directory is swapped for a symbolic link to another tree between
// the listing and the flagging: the files flagged are those of the directory
// that was listed, and the other tree is not written.
TEST(ListedDirectory, TheDirectoryFlaggedIsTheOneListed) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  tree.write("other/1.MSG", patterned_bytes(500));
  tree.write("other/2.MSG", patterned_bytes(500));
  auto real = real_files_for(tree);
  FaultyFileServices swapper(*real);
  bool swapped = false;
  std::string refused;
  swapper.on_call = [&](const std::string& call) {
    if (!swapped && call.rfind("remove", 0) == 0 && call.find("DIRFILE") != std::string::npos) {
      std::filesystem::rename(tree / "net", tree / "listed");
      refused = make_symbolic_link(tree / "other", tree / "net");
      swapped = true;
    }
  };
  const InProcessOutcome outcome = run_over(swapper);
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
  EXPECT_EQ(tree.read("other/1.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("other/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("listed/1.MSG")[179], 'X');
  EXPECT_EQ(tree.read("listed/2.MSG")[179], 'X');
}

}  // namespace
}  // namespace zandrel
