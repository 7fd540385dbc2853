// Two runs in one working directory at once: a second run, started and
// run to its end at each step of the first (its DIRFILE not made yet, made
// and not yet written, written and not yet read back, read and not yet
// deleted), in the same directory or through a second mount of it where
// locks are not shared. Neither run removes what the other needs, both
// flag every message, and nothing is left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "machine.h"
#include "platform/posix/posix_syscalls.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/posix/fuse_view.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

enum class Moment { before_dirfile, dirfile_made, dirfile_written, dirfile_read };
enum class Mount { same_directory, second_mount };

struct Case {
  Moment moment;
  Mount mount;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  static const char* const kMoments[] = {"BeforeItsDirfile", "DirfileMadeNotWritten",
                                         "DirfileWrittenNotRead", "DirfileReadNotDeleted"};
  return std::string(kMoments[static_cast<int>(info.param.moment)]) +
         (info.param.mount == Mount::same_directory ? "SameDirectory" : "ThroughASecondMount");
}

HostSettings settings_at(const std::string& path) {
  HostSettings settings;
  settings.set("ZANDREL_DRIVE_C", path);
  settings.working_directory = path;
  return settings;
}

class ConcurrentRuns : public ::testing::TestWithParam<Case> {};

TEST_P(ConcurrentRuns, NeitherRunUndoesTheOther) {
  const Case c = GetParam();
  TempTree tree;
  mail_setup(tree, {});
  for (int i = 1; i <= 30; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
  // The first run works in the tree, the second in the tree or in a second
  // view of it; both through a view when there is one, for both are on a
  // file system that makes no file without a name.
  std::string first_top = tree.path();
  std::string second_top = tree.path();
  const TempTree views;
  std::unique_ptr<FuseView> first_view;
  std::unique_ptr<FuseView> second_view;
  if (c.mount == Mount::second_mount) {
    fs::create_directory(views / "one");
    fs::create_directory(views / "two");
    first_view = std::make_unique<FuseView>(tree.path(), views / "one");
    if (!first_view->refusal().empty()) GTEST_SKIP() << first_view->refusal();
    second_view = std::make_unique<FuseView>(tree.path(), views / "two");
    if (!second_view->refusal().empty()) GTEST_SKIP() << second_view->refusal();
    first_top = views / "one";
    second_top = views / "two";
  }

  RunOptions second;
  second.directory = second_top;
  second.environment["ZANDREL_DRIVE_C"] = second_top;
  std::optional<RunOutcome> second_outcome;
  auto run_second = [&] {
    if (!second_outcome) second_outcome = run_zandrel(second);
  };

  auto real = make_real_files(settings_at(first_top));
  FaultyFileServices first(*real);
  const char* moment = c.moment == Moment::before_dirfile    ? "replace C:\\DIRFILE"
                       : c.moment == Moment::dirfile_written ? "read C:\\DIRFILE"
                       : c.moment == Moment::dirfile_read    ? "remove C:\\DIRFILE"
                                                             : nullptr;
  first.on_call = [&](const std::string& call) {
    if (moment != nullptr && call.rfind(moment, 0) == 0) run_second();
  };
  // Made and not yet written: at the first write of DIRFILE's bytes, the
  // first write the run makes on the disk.
  if (c.moment == Moment::dirfile_made) {
    posix::watch_calls([&](posix::Syscall call, const std::string&) {
      if (call == posix::Syscall::write) run_second();
    });
  }
  const InProcessOutcome first_outcome = run_over(first);
  posix::watch_calls(nullptr);

  ASSERT_TRUE(second_outcome.has_value()) << "the second run was never started";
  EXPECT_EQ(first_outcome.status, 0) << first_outcome.err;
  EXPECT_EQ(first_outcome.out, flagged_report("30.MSG"));
  EXPECT_EQ(first_outcome.err, "");
  EXPECT_EQ(second_outcome->status, 0) << second_outcome->err;
  EXPECT_EQ(second_outcome->out, flagged_report("30.MSG"));
  EXPECT_EQ(second_outcome->err, "");
  first_view.reset();
  second_view.reset();
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(tree.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"CONFIG.DOG", "net"}));
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(tree.read("net/" + std::to_string(i) + ".MSG")[179], 'X') << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ConcurrentRuns,
    ::testing::Values(Case{Moment::before_dirfile, Mount::same_directory},
                      Case{Moment::dirfile_made, Mount::same_directory},
                      Case{Moment::dirfile_written, Mount::same_directory},
                      Case{Moment::dirfile_read, Mount::same_directory},
                      Case{Moment::before_dirfile, Mount::second_mount},
                      Case{Moment::dirfile_made, Mount::second_mount},
                      Case{Moment::dirfile_written, Mount::second_mount},
                      Case{Moment::dirfile_read, Mount::second_mount}),
    name_of);

// Where DIRFILE is made under its name, a run is held as it writes it, and
// a second run starts meanwhile: the first's DIRFILE is live, and stays.
// Then the first is killed there: what it leaves, empty or partial, is a
// leftover the next run replaces. No run reads another's.
TEST(ConcurrentRunsWithoutUnnamedFiles, ALiveDirfileStaysAndAKilledRunsGoesWithTheNext) {
  TempTree tree;
  mail_setup(tree, {});
  for (int i = 1; i <= 30; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // The first run, in a process of its own, stops at its first write,
    // DIRFILE's, and waits there for its kill.
    ::close(held[0]);
    auto files = real_files_for(tree);
    posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP);
    posix::watch_calls([&](posix::Syscall call, const std::string&) {
      if (call != posix::Syscall::write) return;
      if (::write(held[1], "h", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    });
    (void)run_over(*files);
    ::_exit(0);
  }
  ::close(held[1]);
  char byte = 0;
  const bool reached = ::read(held[0], &byte, 1) == 1;
  ::close(held[0]);
  auto kill_first = [&] {
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
  };
  if (!reached) {
    kill_first();
    FAIL() << "the first run never reached its DIRFILE write";
  }
  ASSERT_TRUE(tree.exists("DIRFILE"));

  auto second_files = real_files_for(tree);
  posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP);
  const InProcessOutcome second = run_over(*second_files);
  posix::clear_injected_failures();
  const bool first_kept = tree.exists("DIRFILE") && tree.read("DIRFILE").empty();
  kill_first();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, flagged_report("30.MSG"));
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(first_kept) << "the second run replaced the DIRFILE the first was writing";

  // The killed run's DIRFILE holds no lock any more: the next run replaces it.
  ASSERT_TRUE(tree.exists("DIRFILE"));
  auto next_files = real_files_for(tree);
  posix::inject_failure(posix::Syscall::unnamed, EOPNOTSUPP);
  const InProcessOutcome next = run_over(*next_files);
  posix::clear_injected_failures();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, flagged_report("30.MSG"));
  EXPECT_EQ(next.err, "");
  EXPECT_FALSE(tree.exists("DIRFILE"));
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(tree.read("net/" + std::to_string(i) + ".MSG")[179], 'X') << i;
  }
}

}  // namespace
}  // namespace zandrel
