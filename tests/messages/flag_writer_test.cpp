// Whole runs of the built program that flag message files on a real file
// system, and the faults a real disk can make.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/host_abilities.h"
#include "support/lock_holder.h"
#include "support/posix/modes.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// The bytes a file of `before` must hold once flagged.
std::string flagged(std::string before) {
  // This only grows the file: a shorter one is filled with zero bytes and a longer one keeps its
  // length. From 100 bytes, offsets 100 to 178 become zero and X lands at 179, giving 180 bytes;
  // 181 bytes stay 181.
  if (before.size() < 180) before.resize(180, '\0');
  before[179] = 'X';
  return before;
}

// The names are listed in byte order, 12, 3, 7, so the highest number stands in the first slot.
// Compared as text, 7.MSG would win, so the report also shows that values are compared.
TEST(FlagWriter, TypicalRunFlagsEveryMessageAndNamesTheHighest) {
  TempTree tree;
  mail_setup(tree, {"3.MSG", "12.MSG", "7.MSG"});
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, flagged_report("12.MSG"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  for (const char* name : {"net/3.MSG", "net/12.MSG", "net/7.MSG"}) {
    EXPECT_EQ(tree.read(name), flagged(patterned_bytes(500))) << name;
  }
  EXPECT_FALSE(tree.exists("DIRFILE"));
  EXPECT_EQ(tree.read("CONFIG.DOG"), "MAIL C:\\NET\\\r\n");
}

TEST(FlagWriter, OnlyOffset179ChangesWhateverTheLength) {
  TempTree tree;
  mail_setup(tree, {});
  // The sizes stand on both sides of 180: 181 and 180 keep their length, 179 grows by one byte,
  // and the empty file becomes 179 zeros and the X.
  const std::size_t sizes[] = {500, 181, 180, 179, 100, 1, 0};
  for (std::size_t size : sizes) {
    tree.write("net/" + std::to_string(size) + ".MSG", patterned_bytes(size));
  }
  tree.write("net/9999.MSG", flagged(patterned_bytes(300)));
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, flagged_report("9999.MSG"));
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(tree.read("net/" + std::to_string(size) + ".MSG"), flagged(patterned_bytes(size)));
  }
  EXPECT_EQ(tree.read("net/9999.MSG"), flagged(patterned_bytes(300)));
}

// Five files, the middle one faulty: the first two flagged, the run ended
// after the spacer with the error line, the rest untouched, and a file
// outside that a link leads to left alone.
TEST(FlagWriter, AFaultyFileInTheMiddleEndsTheRunThere) {
  const struct {
    const char* what;
    // Makes 3.MSG; empty, or why the file system here cannot.
    std::function<std::string(const TempTree& tree, const TempTree& outside)> spoil;
    bool locked;  // another process holds an exclusive lock on it
    int number;
  } cases[] = {
      {"read-only, also for root",
       [](const TempTree& t, const TempTree&) {
         t.write("net/3.MSG", patterned_bytes(500));
         // Root passes over the write bits of a file's mode on Linux, so for root the host alone
         // would let the write through; the run still has to end with 75.
         return set_mode(t / "net/3.MSG", 0444);
       },
       false, 75},
      {"locked by another process",
       [](const TempTree& t, const TempTree&) {
         t.write("net/3.MSG", patterned_bytes(500));
         return std::string();
       },
       true, 70},
      {"a subdirectory named like a message", [](const TempTree& t, const TempTree&) {
         // DIR lists a subdirectory with MSG in the same columns as a file, so its name enters the
         // table and the fault shows when its turn to be flagged comes.
         t.make_directory("net/3.MSG");
         return std::string();
       },
       false, 75},
      {"a symbolic link to a file outside",
       [](const TempTree& t, const TempTree& outside) {
         return make_symbolic_link(outside / "victim", t / "net/3.MSG");
       },
       false, 75},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree outside;
    outside.write("victim", patterned_bytes(500));
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "4.MSG", "5.MSG"});
    if (std::string refused = c.spoil(tree, outside); !refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    std::unique_ptr<LockHolder> lock;
    // Taken after spoil has created the file and held until the end of this pass, so the lock
    // spans the whole run.
    if (c.locked) lock = std::make_unique<LockHolder>(tree / "net/3.MSG", OtherLock::flock_exclusive);
    RunOutcome outcome = run_in(tree);
    // The highest is found before the first file is flagged, so the report names 5.MSG although
    // the run never gets that far.
    EXPECT_EQ(outcome.out,
              report_before_flagging("5.MSG") + "Error: " + std::to_string(c.number) + " \r\n");
    EXPECT_EQ(outcome.status, c.number);
    EXPECT_EQ(tree.read("net/1.MSG"), flagged(patterned_bytes(500)));
    EXPECT_EQ(tree.read("net/2.MSG"), flagged(patterned_bytes(500)));
    EXPECT_EQ(tree.read("net/4.MSG"), patterned_bytes(500));
    EXPECT_EQ(tree.read("net/5.MSG"), patterned_bytes(500));
    EXPECT_NE(outcome.err.find("3.MSG"), std::string::npos) << outcome.err;
    EXPECT_EQ(outside.read("victim"), patterned_bytes(500));
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

TEST(FlagWriter, FiveHundredFilesAreAllFlaggedAndFiveHundredAndOneAreNone) {
  TempTree tree;
  mail_setup(tree, {});
  for (int i = 1; i <= 500; ++i) tree.write("net/" + std::to_string(i) + ".msg", patterned_bytes(200));
  RunOutcome all = run_in(tree);
  EXPECT_EQ(all.out, flagged_report("500.MSG"));
  for (int i = 1; i <= 500; ++i) {
    ASSERT_EQ(tree.read("net/" + std::to_string(i) + ".msg"), flagged(patterned_bytes(200))) << i;
  }
  // Puts the unflagged bytes back, otherwise the flags of the first run would hide whether the
  // second one wrote anything.
  for (int i = 1; i <= 500; ++i) tree.write("net/" + std::to_string(i) + ".msg", patterned_bytes(200));
  tree.write("net/501.msg", patterned_bytes(200));
  RunOutcome over = run_in(tree);
  EXPECT_EQ(over.out, banner_then_error(9));
  EXPECT_EQ(over.status, 9);
  EXPECT_TRUE(tree.exists("DIRFILE"));
  // The table overflows while the listing is still being read, before any flagging, so even the
  // first 500 files stay as they were. DIRFILE remains too, as it is deleted after a completed
  // reading.
  for (int i = 1; i <= 501; ++i) {
    ASSERT_EQ(tree.read("net/" + std::to_string(i) + ".msg"), patterned_bytes(200)) << i;
  }
}

// Eleven parts of 9 characters after the 3 of the drive and root make 102; AB and its backslash
// bring the path to 105, ABC to 106. The DIR command built round it is then 124 or 125 characters,
// and 124 is the longest accepted.
TEST(FlagWriter, MailPathOf105IsListedAnd106Refused) {
  TempTree tree;
  std::string dos = "C:\\";
  std::string host;
  for (int i = 0; i < 11; ++i) {
    dos += "AAAAAAAA\\";
    host += "aaaaaaaa/";
  }
  tree.write(host + "ab/1.MSG", patterned_bytes(200));
  tree.write("CONFIG.DOG", "MAIL " + dos + "AB\\\r\n");
  ASSERT_EQ((dos + "AB\\").size(), 105u);
  RunOutcome listed = run_in(tree);
  EXPECT_EQ(listed.out, flagged_report("1.MSG"));
  EXPECT_EQ(tree.read(host + "ab/1.MSG"), flagged(patterned_bytes(200)));

  tree.write(host + "abc/1.MSG", patterned_bytes(200));
  tree.write("CONFIG.DOG", "MAIL " + dos + "ABC\\\r\n");
  RunOutcome refused = run_in(tree);
  EXPECT_EQ(refused.out, "Error: 5 \r\n");
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(tree.read(host + "abc/1.MSG"), patterned_bytes(200));
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

TEST(FlagWriter, HostNamesInAnyCaseAreFlaggedAndOthersLeftAlone) {
  TempTree tree;
  mail_setup(tree, {"3.msg", "4.Msg", "123456789.msg", "a.b.msg", ".x.msg", "5.txt"});
  RunOutcome outcome = run_in(tree);
  // 123456789.msg would hold the highest number, but its base is longer than 8 characters, so it
  // is not listed. The report shows the DOS name in capitals whatever the case on the host.
  EXPECT_EQ(outcome.out, flagged_report("4.MSG"));
  EXPECT_EQ(tree.read("net/3.msg"), flagged(patterned_bytes(500)));
  EXPECT_EQ(tree.read("net/4.Msg"), flagged(patterned_bytes(500)));
  for (const char* name : {"net/123456789.msg", "net/a.b.msg", "net/.x.msg", "net/5.txt"}) {
    EXPECT_EQ(tree.read(name), patterned_bytes(500)) << name;
  }
}

TEST(FlagWriter, WithoutAMailLineTheCurrentDirectoryIsUsed) {
  TempTree tree;
  // With no mail path the command is DIR *.MSG, so names resolve in the current directory, here
  // the root of the tree.
  tree.write("CONFIG.DOG", "SYSOP Fido\r\n");
  tree.write("8.MSG", patterned_bytes(300));
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, flagged_report("8.MSG"));
  EXPECT_EQ(tree.read("8.MSG"), flagged(patterned_bytes(300)));
}

// A later slot replaces the highest so far only with a greater value. ABC reads as 0 and beats -5;
// ABC and DEF are both 0, so ABC stays; 1E3 is 1000 and beats 999; &H1F is 31 and beats 30; &HFFFF
// is -1 and loses to 0.
TEST(HighestMessage, EdgeCasesThroughWholeRuns) {
  const struct {
    std::vector<const char*> names;  // listed in byte order of their names
    std::string highest;             // empty when the run fails
    int error = 0;
  } cases[] = {
      {{"-5.MSG"}, "-5.MSG"},
      {{"-5.MSG", "ABC.MSG"}, "ABC.MSG"},
      {{"ABC.MSG", "DEF.MSG"}, "ABC.MSG"},
      {{"0012.MSG", "12.MSG"}, "0012.MSG"},  // the tie goes to the lower slot
      {{"100.MSG", "17.MSG", "9.MSG"}, "100.MSG"},
      {{"1E3.MSG", "999.MSG"}, "1E3.MSG"},
      {{"&H1F.MSG", "30.MSG"}, "&H1F.MSG"},
      {{"&HFFFF.MSG", "0.MSG"}, "0.MSG"},
      {{"1.MSG", "2E308.MSG", "3.MSG"}, "", 6},
      {{"2E308.MSG"}, "", 6},  // read in the first slot's own pass as well
      {{"1.MSG", "40000%.MSG"}, "", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    TempTree tree;
    mail_setup(tree, {});
    for (const char* name : c.names) tree.write(std::string("net/") + name, patterned_bytes(200));
    RunOutcome outcome = run_in(tree);
    if (c.error == 0) {
      EXPECT_EQ(outcome.out, flagged_report(c.highest));
      EXPECT_EQ(outcome.status, 0);
    } else {
      EXPECT_EQ(outcome.out, banner_then_error(c.error));
      EXPECT_EQ(outcome.status, c.error);
      // Numbers are read before flagging starts, so an overflow (6) or a value its mark cannot
      // hold (13) leaves every file alone, including 1.MSG, which is listed ahead of the bad name.
      for (const char* name : c.names) {
        EXPECT_EQ(tree.read(std::string("net/") + name), patterned_bytes(200));
      }
    }
  }
}

}  // namespace
}  // namespace zandrel
