// Whole runs that leave files out: listed files that vanished before their
// turn, entries ending in .MSG that are no names DOS can hold or a second
// spelling of a listed one. Each kind is counted on standard error, however
// the run ends, and nothing is made in their place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "base/run_mode.h"
#include "support/entry_names.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/posix/modes.h"
#include "support/posix/removal_told.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// Message files deleted after the listing are skipped, never created; a run
// that flagged none of what it listed says so.
TEST(LeftOut, FilesThatVanishedBeforeTheirTurnAreCounted) {
  const struct {
    const char* what;
    RunMode mode;
    int deleted;  // 1.MSG to this one are deleted once the listing is read
    std::string said;
  } cases[] = {
      {"all of them", RunMode::flag, 20,
       "zandrel: 20 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"three of them", RunMode::flag, 3,
       "zandrel: 3 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"one of them", RunMode::flag, 1,
       "zandrel: 1 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"three of them, in a dry run", RunMode::dry_run, 3,
       "zandrel: 3 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"none", RunMode::flag, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (int i = 1; i <= 20; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    auto real = real_files_for(tree);
    FaultyFileServices deleter(*real);
    // Just before the first message file is opened, the listing read.
    bool deleted = false;
    deleter.on_call = [&](const std::string& call) {
      if (!deleted && call.rfind("open C:\\NET\\", 0) == 0) {
        for (int i = 1; i <= c.deleted; ++i) std::filesystem::remove(tree / ("net/" + std::to_string(i) + ".MSG"));
        deleted = true;
      }
    };
    const InProcessOutcome outcome = run_over(deleter, c.mode);
    EXPECT_EQ(outcome.status, 0);
    if (c.mode == RunMode::flag) {
      EXPECT_EQ(outcome.out, flagged_report("20.MSG"));
    }
    const std::string untold = c.mode == RunMode::dry_run ? dirfile_removal_untold(tree) : "";
    EXPECT_EQ(outcome.err, untold + c.said);
    std::set<std::string> expected = {"CONFIG.DOG", "net"};
    EXPECT_EQ(entries_of(tree, ""), expected);
    for (int i = 1; i <= 20; ++i) {
      const std::string name = "net/" + std::to_string(i) + ".MSG";
      EXPECT_EQ(tree.exists(name), i > c.deleted) << name;
      if (i > c.deleted) {
        EXPECT_EQ(tree.read(name)[179] == 'X', c.mode == RunMode::flag) << name;
      }
    }
  }
}


// What the run leaves out is said, one line for each kind, whether the
// run then ends well or in an error: entries that end in .MSG but are no
// names DOS can hold or are a second spelling of a listed one, and listed
// files that vanished before their turn. The line comes before the error's.
TEST(LeftOut, WhatIsLeftOutIsSaidHoweverTheRunEnds) {
  const std::string left_out =
      "zandrel: 4 entries of the mail directory that end in .MSG were not listed and not "
      "flagged: 3 names DOS cannot hold (12 .msg, ...), 1 second spelling of a listed name in "
      "other letter case (1.msg)\n";
  const std::string vanished =
      "zandrel: 2 of 9 listed message files had vanished when their turn came and were skipped\n";
  const struct {
    const char* what;
    bool odd_names;       // entries DOS cannot list beside the messages
    int deleted;          // 2.MSG, 3.MSG... deleted once the listing is read
    bool last_read_only;  // 9.MSG cannot be written
    int status;
    std::string said;
  } cases[] = {
      {"names left out of the listing", true, 0, false, 0, left_out},
      {"names left out, then a file that cannot be flagged", true, 0, true, 75, left_out},
      {"files vanished, then a file that cannot be flagged", false, 2, true, 75, vanished},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (int i = 1; i <= 9; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    std::string refused;
    if (c.odd_names) {
      // 1.msg must be a file of its own beside 1.MSG, which a file system
      // blind to case (exFAT, FAT) refuses.
      if (const int fd = ::open((tree / "net/1.msg").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          fd < 0) {
        refused = std::string("a second spelling of 1.MSG (1.msg): ") + std::strerror(errno);
      } else {
        ::close(fd);
      }
      for (const char* name : {"1.msg", "123456789.msg", "a.b.msg", "12 .msg", "notes.txt"}) {
        if (refused.empty()) tree.write(std::string("net/") + name, patterned_bytes(500));
      }
    }
    if (c.last_read_only && refused.empty()) refused = set_mode(tree / "net/9.MSG", 0444);
    if (!refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    const InProcessOutcome outcome = run_with_neighbour(tree, "", "open C:\\NET\\", [&] {
      for (int i = 2; i < 2 + c.deleted; ++i) std::filesystem::remove(tree / ("net/" + std::to_string(i) + ".MSG"));
    });
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(outcome.err, c.said);
    } else {
      EXPECT_EQ(outcome.err.rfind(c.said, 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find("\nzandrel: Path/File access error: C:\\NET\\9.MSG"), std::string::npos)
          << outcome.err;
    }
    if (c.odd_names) {
      for (const char* name : {"1.msg", "123456789.msg", "a.b.msg", "12 .msg", "notes.txt"}) {
        EXPECT_EQ(tree.read(std::string("net/") + name), patterned_bytes(500)) << name;
      }
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

}  // namespace
}  // namespace zandrel
