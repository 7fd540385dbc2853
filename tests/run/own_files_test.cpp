// Whole runs on real files against a neighbour who moves things between the
// run's steps: the run reads back only the DIRFILE it wrote, deletes only
// that one, and reaches CONFIG.DOG, DIRFILE and its temporary files in the
// directory it started in, whatever was renamed or linked in its place.
// The run is held at the moment between two steps by the host call it is
// about to make.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/posix/posix_syscalls.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/lock_holder.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr int kMessages = 20;

std::string message(int i) { return "net/" + std::to_string(i) + ".MSG"; }

// C: is the tree, the run works in work/, its mail is net/ with 20
// messages, and other/ holds what a neighbour prepared: a DIRFILE that
// lists only 1.MSG, and a CONFIG.DOG that names other/ as the mail
// directory.
void neighbourhood(const TempTree& tree) {
  tree.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (int i = 1; i <= kMessages; ++i) tree.write(message(i), patterned_bytes(500));
  tree.write("other/DIRFILE", "1        MSG       500 12-01-26   9:00a\r\n");
  tree.write("other/CONFIG.DOG", "MAIL C:\\OTHER\\\r\n");
  tree.write("other/1.MSG", patterned_bytes(500));
}

// Every message flagged, or none; the rest of the tree as `expected`.
void expect_tree(const TempTree& tree, bool flagged, std::map<std::string, std::string> expected) {
  std::string bytes = patterned_bytes(500);
  if (flagged) bytes[179] = 'X';
  for (int i = 1; i <= kMessages; ++i) expected[message(i)] = bytes;
  EXPECT_TRUE(same_entries(snapshot(tree), expected));
}

// What a neighbour moves between the run's steps changes nothing of what is
// flagged. The listing is read back through the handle it was written with,
// so a file renamed over its name is neither read nor deleted; and
// CONFIG.DOG and DIRFILE are reached in the directory the run started in,
// through its handle, though that directory is renamed and a link to
// other/ (or nothing) made under its name, where a path rebuilt from the
// name would lead.
TEST(OwnFiles, WhatANeighbourMovesChangesNothingOfTheRun) {
  using Tree = std::map<std::string, std::string>;
  const auto dirfile_renamed_in = [](const TempTree& tree) {
    fs::rename(tree / "other/DIRFILE", tree / "work/DIRFILE");
    return std::string();
  };
  // The neighbour's file is not this run's to read or to delete.
  const auto dirfile_left = [](const TempTree&, Tree& expected) {
    expected.erase("other/DIRFILE");
    expected["work/DIRFILE"] = "1        MSG       500 12-01-26   9:00a\r\n";
  };
  const auto swapped = [](const TempTree& tree) {
    fs::rename(tree / "work", tree / "started");
    return make_symbolic_link(tree / "other", tree / "work");
  };
  const auto renamed = [](const TempTree& tree) {
    fs::rename(tree / "work", tree / "started");
    return std::string();
  };
  // other/ keeps its files, DIRFILE among them; the run's own DIRFILE was
  // written, read and deleted where the run started.
  const auto started_elsewhere = [](const TempTree& tree, Tree& expected, bool linked) {
    expected.erase("work");
    expected.erase("work/CONFIG.DOG");
    expected["started"] = "<directory>";
    expected["started/CONFIG.DOG"] = "MAIL C:\\NET\\\r\n";
    if (linked) expected["work"] = "<link to " + (tree / "other") + ">";
  };
  const auto linked_there = [&](const TempTree& tree, Tree& expected) {
    started_elsewhere(tree, expected, true);
  };
  const auto nothing_there = [&](const TempTree& tree, Tree& expected) {
    started_elsewhere(tree, expected, false);
  };
  const struct {
    const char* what;
    const char* moment;  // the host call before which the neighbour acts
    std::function<std::string(const TempTree&)> neighbour;  // why it could not, or nothing
    std::function<void(const TempTree&, Tree&)> afterwards;  // what changed of the tree
  } cases[] = {
      {"another DIRFILE renamed into place before it is read", "read C:\\work\\DIRFILE",
       dirfile_renamed_in, dirfile_left},
      {"another DIRFILE renamed into place before it is deleted", "remove C:\\work\\DIRFILE",
       dirfile_renamed_in, dirfile_left},
      {"swapped before CONFIG.DOG is read", "open C:\\work\\CONFIG.DOG", swapped, linked_there},
      {"swapped before DIRFILE is written", "replace C:\\work\\DIRFILE", swapped, linked_there},
      {"swapped before DIRFILE is read", "read C:\\work\\DIRFILE", swapped, linked_there},
      {"swapped before DIRFILE is deleted", "remove C:\\work\\DIRFILE", swapped, linked_there},
      {"renamed before DIRFILE is written", "replace C:\\work\\DIRFILE", renamed, nothing_there},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    neighbourhood(tree);
    auto expected = snapshot(tree);
    std::string refused;
    const InProcessOutcome outcome =
        run_with_neighbour(tree, "work", c.moment, [&] { refused = c.neighbour(tree); });
    if (!refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, flagged_report("20.MSG"));
    EXPECT_EQ(outcome.err, "");
    c.afterwards(tree, expected);
    expect_tree(tree, true, expected);
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// A MAIL path relative to the working directory (NET\\) names the mail
// directory below the directory the run started in, whatever is renamed or
// linked in its place once CONFIG.DOG is read: the other tree is never
// written, and the run's own messages are flagged.
TEST(OwnFiles, ARelativeMailPathStaysBelowTheWorkingDirectory) {
  const struct {
    const char* what;
    const char* moment;
  } cases[] = {
      {"swapped before the listing", "list C:\\work\\NET\\"},
      {"swapped before DIRFILE is written", "replace C:\\work\\DIRFILE"},
      {"swapped before the first message is opened", "open C:\\work\\NET\\1.MSG"},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.write("work/CONFIG.DOG", "MAIL NET\\\r\n");
    for (int i = 1; i <= 4; ++i) {
      tree.write("work/net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
      tree.write("other/net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    }
    std::string refused;
    const InProcessOutcome outcome = run_with_neighbour(tree, "work", c.moment, [&] {
      fs::rename(tree / "work", tree / "started");
      refused = make_symbolic_link(tree / "other", tree / "work");
    });
    if (!refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, flagged_report("4.MSG"));
    EXPECT_EQ(outcome.err, "");
    std::string flagged = patterned_bytes(500);
    flagged[179] = 'X';
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(tree.read("started/net/" + std::to_string(i) + ".MSG"), flagged) << i;
      EXPECT_EQ(tree.read("other/net/" + std::to_string(i) + ".MSG"), patterned_bytes(500)) << i;
    }
    EXPECT_FALSE(tree.exists("started/DIRFILE"));
    EXPECT_FALSE(tree.exists("other/DIRFILE"));
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// A working directory whose entries can be made but never removed: no run
// makes a file there, for none could ever be removed again, however many
// run.
TEST(OwnFiles, AnAppendOnlyWorkingDirectoryGetsNoFileAtAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "the append-only attribute can be set by root only";
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  tree.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  const int directory = ::open((tree / "work").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  int flags = 0;
  if (::ioctl(directory, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(directory);
    GTEST_SKIP() << "the file system here has no file attributes";
  }
  flags |= FS_APPEND_FL;
  if (::ioctl(directory, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(directory);
    GTEST_SKIP() << "the file system here refuses the append-only attribute";
  }
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "with unnamed files" : "without unnamed files");
    for (int round = 0; round < 3; ++round) {
      auto files = real_files_for(tree, "work");
      if (!unnamed) posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP);
      const InProcessOutcome outcome = run_over(*files);
      posix::clear_injected_failures();
      EXPECT_EQ(outcome.status, 53) << outcome.err;
      EXPECT_NE(outcome.err.find("DIRFILE could not be written: the directory is append-only"),
                std::string::npos)
          << outcome.err;
      for (const auto& entry : fs::directory_iterator(tree / "work")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name, "CONFIG.DOG") << name << " left behind";
      }
    }
  }
  flags &= ~FS_APPEND_FL;
  ::ioctl(directory, FS_IOC_SETFLAGS, &flags);
  ::close(directory);
}

}  // namespace
}  // namespace zandrel
