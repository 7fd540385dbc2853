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

#include "platform/posix/posix_syscalls.h"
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

TEST(OwnFiles, OnlyTheDirfileThisRunWroteIsReadAndDeleted) {
  const struct {
    const char* what;
    const char* moment;  // the host call before which the neighbour acts
  } cases[] = {
      {"another DIRFILE renamed into place before it is read", "open C:\\work\\DIRFILE"},
      {"another DIRFILE renamed into place before it is deleted", "remove C:\\work\\DIRFILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    neighbourhood(tree);
    auto expected = snapshot(tree);
    const InProcessOutcome outcome = run_with_neighbour(tree, "work", c.moment, [&] {
      fs::rename(tree / "other/DIRFILE", tree / "work/DIRFILE");
    });
    EXPECT_EQ(outcome.status, 53);
    EXPECT_EQ(outcome.out, "Zandrel V4.3\r\nError: 53 \r\n");
    EXPECT_EQ(outcome.err, "zandrel: File not found: C:\\work\\DIRFILE (" + (tree / "work/DIRFILE") +
                               "): " + (std::string(c.moment).rfind("open", 0) == 0 ? "DIRFILE was " : "") +
                               "replaced by another file since this run wrote it\n");
    // The neighbour's file is not this run's to read or to delete.
    expected.erase("other/DIRFILE");
    expected["work/DIRFILE"] = tree.read("work/DIRFILE");
    EXPECT_EQ(tree.read("work/DIRFILE"), "1        MSG       500 12-01-26   9:00a\r\n");
    expect_tree(tree, false, expected);
  }
}

TEST(OwnFiles, TheWorkingDirectoryIsTheOneTheRunStartedIn) {
  const struct {
    const char* what;
    const char* moment;
    bool linked;  // a link to other/ is made under the old name
  } cases[] = {
      {"swapped before CONFIG.DOG is read", "open C:\\work\\CONFIG.DOG", true},
      {"swapped before DIRFILE is written", "replace C:\\work\\DIRFILE", true},
      {"swapped before DIRFILE is read", "open C:\\work\\DIRFILE", true},
      {"swapped before DIRFILE is deleted", "remove C:\\work\\DIRFILE", true},
      {"renamed before DIRFILE is written", "replace C:\\work\\DIRFILE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    neighbourhood(tree);
    auto expected = snapshot(tree);
    // The working directory renamed, and a link to other/ made under its
    // name: a path rebuilt from the name leads there, or nowhere.
    const InProcessOutcome outcome = run_with_neighbour(tree, "work", c.moment, [&] {
      fs::rename(tree / "work", tree / "started");
      if (c.linked) fs::create_directory_symlink(tree / "other", tree / "work");
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, flagged_report("20.MSG"));
    EXPECT_EQ(outcome.err, "");
    // other/ keeps its files, DIRFILE among them; the run's own DIRFILE was
    // written, read and deleted where the run started.
    expected.erase("work");
    expected.erase("work/CONFIG.DOG");
    expected["started"] = "<directory>";
    expected["started/CONFIG.DOG"] = "MAIL C:\\NET\\\r\n";
    if (c.linked) expected["work"] = "<link to " + (tree / "other") + ">";
    expect_tree(tree, true, expected);
  }
}

// Every removal of `name` in the run refused, as an append-only directory
// refuses them.
void refuse_removing(const std::string& name) {
  for (int call = 0; call < 10; ++call) posix::inject_failure(posix::Syscall::unlink, EPERM, name);
}

// Where the file system refuses files without a name, DIRFILE is written
// under a temporary name first. A run that died there left its file behind
// for good; the next run tells it from a live run's, which is locked, and
// removes it. Where the old DIRFILE cannot be removed, no temporary file is
// made at all.
TEST(OwnFiles, TemporaryFilesAreNeverLeftBehind) {
  const struct {
    const char* what;
    std::function<void()> inject;
    bool live_run_beside;  // a temporary file another run is writing
    bool old_dirfile;      // an earlier run's DIRFILE, which cannot go
    int status;
    bool dead_removed;  // the run took the named way, and cleared the dead file
  } cases[] = {
      {"a dead run's temporary file", [] { posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP); },
       false, false, 0, true},
      {"a live run's temporary file beside it",
       [] { posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP); }, true, false, 0, true},
      {"an old DIRFILE that cannot be removed", [] { refuse_removing("DIRFILE"); }, false, true, 53,
       false},
      {"an old DIRFILE that cannot be removed, no unnamed files",
       [] {
         posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP);
         refuse_removing("DIRFILE");
       },
       false, true, 53, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG"});
    tree.write(".zandrel-dead01", "a listing a killed run was writing");
    std::unique_ptr<LockHolder> live;
    if (c.live_run_beside) {
      tree.write(".zandrel-live01", "a listing another run is writing");
      live = std::make_unique<LockHolder>(tree / ".zandrel-live01", OtherLock::flock_exclusive);
    }
    if (c.old_dirfile) tree.write("DIRFILE", "9        MSG\r\n");
    auto expected = snapshot(tree);
    if (c.dead_removed) expected.erase(".zandrel-dead01");
    auto files = real_files_for(tree);
    c.inject();
    const InProcessOutcome outcome = run_over(*files);
    posix::clear_injected_failures();
    EXPECT_EQ(outcome.status, c.status);
    std::string flagged = patterned_bytes(500);
    if (c.status == 0) {
      EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
      EXPECT_EQ(outcome.err, "");
      flagged[179] = 'X';
    } else {
      EXPECT_EQ(outcome.out, "Zandrel V4.3\r\nError: 53 \r\n");
      EXPECT_EQ(outcome.err, "zandrel: File not found: C:\\DIRFILE (" + (tree / "DIRFILE") +
                                 "): DIRFILE could not be written: permission denied by the host\n");
    }
    expected["net/1.MSG"] = expected["net/2.MSG"] = flagged;
    EXPECT_TRUE(same_entries(snapshot(tree), expected));
  }
}

// A working directory whose entries can be made but never removed: no run
// leaves a temporary file there, however many run.
TEST(OwnFiles, AnAppendOnlyWorkingDirectoryGetsNoTemporaryFiles) {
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
      // The first run of all writes DIRFILE and cannot delete it; every
      // later one cannot take its name.
      EXPECT_EQ(outcome.status, round == 0 && unnamed ? 75 : 53) << outcome.err;
      for (const auto& entry : fs::directory_iterator(tree / "work")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "CONFIG.DOG" || name == "DIRFILE") << name << " left behind";
      }
    }
  }
  flags &= ~FS_APPEND_FL;
  ::ioctl(directory, FS_IOC_SETFLAGS, &flags);
  ::close(directory);
}

}  // namespace
}  // namespace zandrel
