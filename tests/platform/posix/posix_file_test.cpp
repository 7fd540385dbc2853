// The POSIX host's open files as objects: what a file keeps after the call
// that made it (a terminal's settings, the run's lock table) is its own, and
// goes back or stays as the file ends, however it ends; and whose a file
// is, told for the user the process is now.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_syscalls.h"
#include "support/lock_holder.h"
#include "support/temp_tree.h"

namespace zandrel {
namespace {

using namespace testing;

enum class Ending { closed, destroyed };

// A terminal opened as a file and put in raw mode has its own settings
// again once the file is closed or destroyed: the user's terminal is not
// left raw by a CONFIG.DOG that was one.
TEST(PosixFile, ATerminalPutInRawModeGetsItsSettingsBackWhenItsFileEnds) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const std::string terminal = ::ptsname(master);
  const std::string::size_type slash = terminal.rfind('/');
  termios before{};
  ASSERT_EQ(::tcgetattr(master, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  for (const Ending ending : {Ending::closed, Ending::destroyed}) {
    SCOPED_TRACE(ending == Ending::closed ? "closed" : "destroyed");
    PosixFileSystem host(terminal.substr(0, slash), false);
    auto directory = host.open_working_directory();
    ASSERT_TRUE(directory.ok());
    auto opened =
        directory.value()->open(terminal.substr(slash + 1), Access::read, Links::follow, Blocking::never);
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<HostFile> file = std::move(opened.value());
    ASSERT_TRUE(file->set_raw_mode().ok());
    termios raw{};
    ASSERT_EQ(::tcgetattr(master, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    if (ending == Ending::closed) {
      EXPECT_TRUE(file->close().ok());
    }
    file.reset();
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  ::close(master);
}

// Another program's lock is told of a file opened only to look at it, from
// the lock table read once for the run, and the file tells it after the
// directory and the file system it came through are gone. A file opened on
// its data tells none and costs no reading of the table.
TEST(PosixFile, OnlyALookedAtFileTellsAnotherProgramsLock) {
  TempTree tree;
  tree.write("1.MSG", "x");
  tree.write("2.MSG", "y");
  LockHolder holder(tree / "1.MSG", OtherLock::flock_exclusive);
  int tables = 0;
  posix::watch_calls([&](posix::Syscall call, const std::string&) {
    if (call == posix::Syscall::lock_table) ++tables;
  });
  std::unique_ptr<HostFile> data;
  std::unique_ptr<HostFile> looked;
  std::unique_ptr<HostFile> other_look;
  {
    PosixFileSystem host(tree.path(), false);
    auto directory = host.open_working_directory();
    ASSERT_TRUE(directory.ok());
    auto opened = directory.value()->open("1.MSG", Access::read, Links::not_followed, Blocking::never);
    ASSERT_TRUE(opened.ok());
    data = std::move(opened.value());
    auto facts = data->describe();
    ASSERT_TRUE(facts.ok());
    EXPECT_FALSE(facts.value().others_lock.has_value());
    EXPECT_EQ(tables, 0);
    auto look = directory.value()->look_at("1.MSG", Links::not_followed);
    auto second = directory.value()->look_at("2.MSG", Links::not_followed);
    ASSERT_TRUE(look.ok() && second.ok());
    looked = std::move(look.value());
    other_look = std::move(second.value());
  }
  auto facts = looked->describe();
  auto other_facts = other_look->describe();
  posix::watch_calls(nullptr);
  ASSERT_TRUE(facts.ok() && other_facts.ok());
  EXPECT_EQ(tables, 1);
  if (!facts.value().others_lock) {
    GTEST_SKIP() << "the lock table cannot be told here (cause "
                 << static_cast<int>(facts.value().locks_untold) << ")";
  }
  EXPECT_EQ(facts.value().others_lock->held, LockKind::exclusive);
  ASSERT_TRUE(other_facts.value().others_lock.has_value());
  EXPECT_FALSE(other_facts.value().others_lock->held.has_value());
  EXPECT_TRUE(facts.value().reading.allowed);
}


// Whose a file is, told to a child that gave up root after its parent had
// asked: the child is answered for the user it is now, not for root.
TEST(PosixFile, AChildThatGaveUpRootIsToldWhoseAFileIsForItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving up root needs root";
  TempTree tree;
  tree.write("1.MSG", "x");
  // Another user may look into the tree.
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  PosixFileSystem host(tree.path(), false);
  auto directory = host.open_working_directory();
  ASSERT_TRUE(directory.ok());
  auto as_root = directory.value()->describe("1.MSG");
  ASSERT_TRUE(as_root.ok());
  EXPECT_TRUE(as_root.value().owned_by_user);
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    auto as_nobody = directory.value()->describe("1.MSG");
    ::_exit(!as_nobody.ok() ? 3 : as_nobody.value().owned_by_user ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: told root's file is its own; 2: could not give up root; 3: could not describe it";
}

}  // namespace
}  // namespace zandrel
