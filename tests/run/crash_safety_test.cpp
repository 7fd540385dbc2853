// A run killed with SIGKILL before any one of its system calls, each in
// turn, never leaves a file changed anywhere but at offset 179, nor at a
// new length other than 180, and leaves nothing in the working directory
// but DIRFILE, which the next run removes. The run is the program's own
// code in a child process that kills itself at the chosen call: the kill
// falls where the program is, not where a clock guessed it would be.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/posix_syscalls.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr std::size_t kSizes[] = {0, 1, 100, 178, 179, 180, 181, 500, 4096};
constexpr int kFiles = 30;

std::string name_of(int i) { return "net/" + std::to_string(i) + ".MSG"; }

// What may be in a file that held `before` once a run has been at it.
::testing::AssertionResult changed_only_at_179(const std::string& before, const std::string& after) {
  const bool grown = before.size() < 180 && after.size() == 180;
  if (after.size() != before.size() && !grown) {
    return ::testing::AssertionFailure() << "length " << before.size() << " became " << after.size();
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i == 179) {
      const bool kept = i < before.size() && after[i] == before[i];
      if (!kept && after[i] != 'X') return ::testing::AssertionFailure() << "byte 179 is " << int(after[i]);
      continue;
    }
    const char expected = i < before.size() ? before[i] : '\0';
    if (after[i] != expected) return ::testing::AssertionFailure() << "byte " << i << " changed";
  }
  return ::testing::AssertionSuccess();
}

// Runs over `tree` in a child process: killed before its system call
// number `kill_at`, or run to its end when there are fewer. Gives how many
// calls the child made, and whether it was killed.
struct ChildRun {
  int calls = 0;
  bool killed = false;
};

ChildRun run_killed_at(const TempTree& tree, int kill_at, bool named_files_only) {
  int counted[2];
  if (::pipe(counted) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(counted[0]);
    auto files = real_files_for(tree);
    if (named_files_only) posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP, "", 1);
    int calls = 0;
    posix::watch_calls([&](posix::Syscall, const std::string&) {
      if (++calls == kill_at) ::raise(SIGKILL);
    });
    (void)run_over(*files);
    posix::watch_calls(nullptr);
    if (::write(counted[1], &calls, sizeof calls) != sizeof calls) ::_exit(1);
    ::_exit(0);
  }
  ::close(counted[1]);
  ChildRun outcome;
  if (::read(counted[0], &outcome.calls, sizeof outcome.calls) != sizeof outcome.calls) outcome.calls = 0;
  ::close(counted[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  outcome.killed = WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
  return outcome;
}

class CrashSafety : public ::testing::TestWithParam<bool> {};

TEST_P(CrashSafety, ARunKilledAtAnyCallChangesOnlyOffset179) {
  const bool named_files_only = GetParam();
  TempTree tree;
  mail_setup(tree, {});
  std::vector<std::string> originals;
  for (int i = 1; i <= kFiles; ++i) {
    originals.push_back(patterned_bytes(kSizes[i % std::size(kSizes)]));
    tree.write(name_of(i), originals.back());
  }
  // A whole run in the same way counts the calls a run makes; the files it
  // flagged are put back for the killed runs.
  const ChildRun whole = run_killed_at(tree, 0, named_files_only);
  ASSERT_FALSE(whole.killed);
  ASSERT_GT(whole.calls, kFiles * 3) << "the calls of a run were not counted";
  for (int kill_at = 1; kill_at <= whole.calls; ++kill_at) {
    for (int i = 1; i <= kFiles; ++i) tree.write(name_of(i), originals[static_cast<std::size_t>(i - 1)]);
    const ChildRun killed = run_killed_at(tree, kill_at, named_files_only);
    ASSERT_TRUE(killed.killed) << "the run was not killed at call " << kill_at;
    for (int i = 1; i <= kFiles; ++i) {
      ASSERT_TRUE(changed_only_at_179(originals[static_cast<std::size_t>(i - 1)], tree.read(name_of(i))))
          << name_of(i) << " after a kill at call " << kill_at;
    }
    for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
      const std::string name = entry.path().filename().string();
      ASSERT_TRUE(name == "CONFIG.DOG" || name == "net" || name == "DIRFILE")
          << name << " left behind by a kill at call " << kill_at;
    }
  }
  // What the last killed run left goes with the next one.
  const InProcessOutcome next = run_over(*real_files_for(tree));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

INSTANTIATE_TEST_SUITE_P(Files, CrashSafety, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "MadeUnderTheirNames" : "MadeWithoutANameFirst");
});

}  // namespace
}  // namespace zandrel
