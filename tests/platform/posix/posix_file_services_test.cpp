#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_syscalls.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/posix/modes.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

class HostFilesTree : public ::testing::Test {
 protected:
  TempTree tree_;
};

TEST_F(HostFilesTree, CachedMissIsCheckedAgainstTheDisk) {
  tree_.write("net/1.msg", "x");
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  ASSERT_TRUE(files.list_directory("C:\\NET\\", [](std::string_view) { return true; }).ok());
  tree_.write("net/2.msg", "y");  // appears after the directory was read
  auto opened = files.open("C:\\NET\\2.MSG", Access::read, OpenKind::text);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.value()->close().ok());
}

// What a run learns of the host once serves it to the end, however many
// messages there are: the canonical form of a path that is both drive C:'s
// root and the working directory, and the lock table that tells other
// programs' locks to a dry run.
TEST_F(HostFilesTree, EachHostFactIsLearntOncePerRun) {
  for (const RunMode mode : {RunMode::flag, RunMode::dry_run}) {
    SCOPED_TRACE(mode == RunMode::flag ? "run" : "dry run");
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG", "7.MSG", "8.MSG"});
    std::map<posix::Syscall, int> calls;
    posix::watch_calls([&](posix::Syscall call, const std::string&) { ++calls[call]; });
    auto files = real_files_for(tree);
    const InProcessOutcome outcome = run_over(*files, mode);
    posix::watch_calls(nullptr);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(calls[posix::Syscall::real_path], 1);
    EXPECT_EQ(calls[posix::Syscall::lock_table], mode == RunMode::dry_run ? 1 : 0);
  }
}

// The host reports a directory it was asked for and did not find as the
// entry missing; the DOS rules above make that a path not found.
TEST_F(HostFilesTree, MissingDirectoryIsReportedAsTheEntryMissing) {
  tree_.write("file", "not a directory");
  PosixFileSystem host(tree_.path(), false);
  auto working = host.open_working_directory();
  ASSERT_TRUE(working.ok());
  const struct {
    const char* what;
    HostResult<std::unique_ptr<HostDirectory>> opened;
    HostFailure failure;
  } cases[] = {
      {"a directory that is not there", working.value()->open_directory("gone"),
       HostFailure::file_not_found},
      {"a file where the directory should be", working.value()->open_directory("file"),
       HostFailure::path_not_found},
      {"a root that is not there", host.open_root(tree_ / "gone"), HostFailure::file_not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.opened.ok());
    EXPECT_EQ(c.opened.error().failure, c.failure);
  }
}

TEST_F(HostFilesTree, SymbolicLinksAmongDirectoriesAreFollowed) {
  tree_.write("real/net/1.msg", "x");
  if (std::string refused = make_symbolic_link(tree_ / "real/net", tree_ / "net"); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  auto opened = files.open("C:\\NET\\1.MSG", Access::read_write, OpenKind::message);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.value()->close().ok());
}

TEST_F(HostFilesTree, MessageFileMustBeARegularFileNotALink) {
  tree_.write("outside", "x");
  tree_.make_directory("net/dir.msg");
  // What a file system cannot make (exFAT has neither links nor pipes) is
  // left out, and said.
  std::vector<const char*> names{"C:\\NET\\DIR.MSG"};
  std::string refused;
  for (auto [name, made] :
       {std::pair{"C:\\NET\\LINK.MSG", make_symbolic_link(tree_ / "outside", tree_ / "net/link.msg")},
        std::pair{"C:\\NET\\PIPE.MSG", make_named_pipe(tree_ / "net/pipe.msg")}}) {
    if (made.empty()) {
      names.push_back(name);
    } else {
      refused += (refused.empty() ? "" : "; ") + std::string(name) + ": " + made;
    }
  }
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  for (const char* name : names) {
    for (Access access : {Access::read_write, Access::write, Access::read}) {
      SCOPED_TRACE(name);
      auto opened = files.open(name, access, OpenKind::message);
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().failure, HostFailure::access_denied);
    }
  }
  if (!refused.empty()) GTEST_SKIP() << "not made here, " << refused;
}

TEST_F(HostFilesTree, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  tree_.write("net/1.msg", "x");
  if (std::string refused = set_mode(tree_ / "net/1.msg", 0444); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  for (Access access : {Access::read_write, Access::write}) {
    auto opened = files.open("C:\\NET\\1.MSG", access, OpenKind::message);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().failure, HostFailure::access_denied);
  }
  auto reading = files.open("C:\\NET\\1.MSG", Access::read, OpenKind::message);
  ASSERT_TRUE(reading.ok());
  auto written = reading.value()->write("X");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().failure, HostFailure::access_denied);
}

TEST_F(HostFilesTree, OpenFileHoldsALockOfItsOwn) {
  tree_.write("net/1.msg", "x");
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  const std::string host = tree_ / "net/1.msg";
  auto other_can_lock = [&](int how) {
    // A separate open file description stands for another process.
    int fd = ::open(host.c_str(), O_RDONLY);
    bool got = ::flock(fd, how | LOCK_NB) == 0;
    ::close(fd);
    return got;
  };
  auto reading = files.open("C:\\NET\\1.MSG", Access::read, OpenKind::text);
  ASSERT_TRUE(reading.ok());
  EXPECT_TRUE(other_can_lock(LOCK_SH));
  EXPECT_FALSE(other_can_lock(LOCK_EX));
  EXPECT_TRUE(reading.value()->close().ok());
  auto writing = files.open("C:\\NET\\1.MSG", Access::read_write, OpenKind::message);
  ASSERT_TRUE(writing.ok());
  EXPECT_FALSE(other_can_lock(LOCK_SH));
  EXPECT_TRUE(writing.value()->close().ok());
  EXPECT_TRUE(other_can_lock(LOCK_EX));
}

// A record lock that the process was started holding is its caller's: the
// run leaves the file alone as it would another program's lock, and the
// lock is still held at every later step, though the run opens and lets go
// of the file three times on its way down to reading only.
TEST_F(HostFilesTree, ARecordLockTheRunWasStartedHoldingStaysHeld) {
  mail_setup(tree_, {"1.MSG", "2.MSG", "3.MSG"});
  const std::string host = tree_ / "net/2.MSG";
  // This process becomes the run, as a caller that locked the file and
  // then exec'd zandrel does.
  const int held = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);
  auto another_can_lock = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(host.c_str(), O_RDWR);
      struct flock wanted {};
      wanted.l_type = F_WRLCK;
      wanted.l_whence = SEEK_SET;
      ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &wanted) == 0 ? 0 : 1);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
  };
  // The run is held before each of its system calls from its first open
  // of the file on, while another process tries for the lock.
  bool met = false;
  int later = 0;
  std::vector<int> lost_at;
  posix::watch_calls([&](posix::Syscall call, const std::string& name) {
    if (call == posix::Syscall::open && name == "2.MSG") met = true;
    if (!met) return;
    ++later;
    if (another_can_lock()) lost_at.push_back(later);
  });
  auto files = real_files_for(tree_);
  const InProcessOutcome outcome = run_over(*files);
  posix::watch_calls({});
  EXPECT_EQ(outcome.status, 75) << outcome.err;
  EXPECT_GT(later, 3);
  EXPECT_TRUE(lost_at.empty()) << "another process took the lock at step " << lost_at.front();
  EXPECT_FALSE(another_can_lock()) << "the lock went with the run's last file";
  EXPECT_EQ(tree_.read("net/2.MSG"), patterned_bytes(500));
  files.reset();
  ::close(held);
}

TEST_F(HostFilesTree, ReplaceFileReplacesASymbolicLinkInsteadOfFollowingIt) {
  tree_.write("target", "keep");
  if (std::string refused = make_symbolic_link(tree_ / "target", tree_ / "DIRFILE"); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  auto owned = real_files_for(tree_);
  FileServices& files = *owned;
  ASSERT_TRUE(files.replace_file("C:" + files.current_directory('C').value() + "\\DIRFILE",
                                 "new").ok());
  EXPECT_EQ(tree_.read("target"), "keep");
  EXPECT_EQ(tree_.read("DIRFILE"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(tree_ / "DIRFILE"));
}

}  // namespace
}  // namespace zandrel
