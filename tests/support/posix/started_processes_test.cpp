// The processes the tests start end with the test, however it ends, and
// no wait for one of them lasts for ever: a test whose process never ends
// holds the whole suite until its runner's timeout, and says nothing of why.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include "support/lock_holder.h"
#include "support/run_support.h"

namespace zandrel::testing {
namespace {

using namespace std::chrono_literals;

// Whether the process `pid`, of this process or not, ends within `limit`:
// a bound on a wait that a fault would make last for ever, not a measure.
bool process_ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ended{fd, POLLIN, 0};
  const bool did = ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
  ::close(fd);
  return did;
}

struct Conflict {
  OtherLock held;
  OtherLock asked;
};

// A lock another holder's lock is in the way of is refused at once, and
// the process that asked for it is gone with the refusal.
TEST(LockHolder, ALockInTheWayIsRefusedAtOnceAndLeavesNoProcess) {
  const Conflict conflicts[] = {
      {OtherLock::flock_exclusive, OtherLock::flock_shared},
      {OtherLock::flock_shared, OtherLock::flock_exclusive},
      {OtherLock::fcntl_write, OtherLock::fcntl_read},
      {OtherLock::fcntl_read, OtherLock::fcntl_write},
  };
  TempTree tree;
  tree.write("locked", "x");
  for (const Conflict& conflict : conflicts) {
    {
      LockHolder first(tree / "locked", conflict.held);
      EXPECT_THROW(LockHolder(tree / "locked", conflict.asked), std::runtime_error);
    }
    int raw = 0;
    EXPECT_EQ(::waitpid(-1, &raw, WNOHANG), -1) << "a holder is left behind";
    EXPECT_EQ(errno, ECHILD);
  }
}

// A test process that ends without letting its holder go (a crash, an
// _exit): the holder keeps none of its descriptors, so the runner reading
// the test's output sees it end, and its lock goes too.
TEST(LockHolder, EndsWithTheTestProcess) {
  TempTree tree;
  tree.write("locked", "x");
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t test_process = ::fork();
  ASSERT_GE(test_process, 0);
  if (test_process == 0) {
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    ::close(output[0]);
    ::close(output[1]);
    try {
      new LockHolder(tree / "locked", OtherLock::flock_exclusive);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(output[1]);
  char got = 0;
  EXPECT_EQ(::read(output[0], &got, 1), 0) << "the test's output did not end";
  ::close(output[0]);
  int raw = 0;
  ASSERT_EQ(::waitpid(test_process, &raw, 0), test_process);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the holder could not lock";
  // The lock is had once the holder has ended.
  const int fd = ::open((tree / "locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  ::close(fd);
}

// The run started through a shell, which puts a program of its own in the
// background, holding the run's standard output and error, and ends.
TEST(RunningZandrel, WhatTheRunLeavesBehindEndsWithIt) {
  TempTree tree;
  RunOptions options = options_in(tree);
  options.started_through = {"/bin/sh", "-c", "sleep 600 & echo $! >&2; exit 3", "sh"};
  const RunOutcome outcome = run_zandrel(options);
  EXPECT_EQ(outcome.status, 3);
  const pid_t left = static_cast<pid_t>(std::stol(outcome.err));
  EXPECT_TRUE(process_ends_within(left, 30s)) << "the program left behind still runs";
}

// A run that does not end is a failure of the test that names what the
// run's processes wait in, and is killed.
TEST(RunningZandrel, ARunThatDoesNotEndIsFailedAndKilled) {
  TempTree tree;
  RunOptions options = options_in(tree);
  options.started_through = {"/bin/sh", "-c", "exec sleep 600", "sh"};
  options.hung_after = 200ms;
  RunOutcome outcome;
  EXPECT_NONFATAL_FAILURE(outcome = run_zandrel(options), "its processes:\n  ");
  EXPECT_EQ(outcome.signal, SIGKILL);
}

}  // namespace
}  // namespace zandrel::testing
