// Whole runs over the real host with one system call made to fail below the
// host's own logic, so that its handling of failures no disk here makes on
// demand is what the run meets: the clean-up after a DIRFILE that could not
// be written, the fallback where unnamed files are refused, the number for a
// delete refused by sharing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "base/error_numbers.h"
#include "platform/posix/posix_syscalls.h"
#include "run/run.h"
#include "support/fake_keyboard.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/null_console.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;
using posix::Syscall;

std::set<std::string> entries_of(const TempTree& tree) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The report of a run that ends well, one that fails before the highest
// message is reported, and one that fails as it flags.
enum class Ending { flagged, banner_then_error, highest_then_error };

struct SyscallCase {
  const char* what;
  std::function<void()> inject;
  int status;
  Ending ending;
  const char* said;  // part of the diagnostic; empty for a run that ends well
  bool dirfile_left;
  int flagged;  // of 1.MSG and 2.MSG, how many from the first
  // The fault is met only where DIRFILE is first made without a name and
  // then linked to it.
  bool links_an_unnamed_file = false;
};

// Empty where the tree's file system makes files without a name, else
// what it said.
std::string unnamed_files_refusal(const TempTree& tree) {
  const int fd = ::open(tree.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("an unnamed file (O_TMPFILE): ") + std::strerror(errno);
  ::close(fd);
  return {};
}

const SyscallCase kCases[] = {
    {"the new DIRFILE cannot be given its name",
     [] { posix::inject_failure(Syscall::link, ENOSPC, "DIRFILE"); }, 53,
     Ending::banner_then_error, "DIRFILE could not be written: disk full", false, 0, true},
    // It goes at the second try, and it is never read for this run's
    // listing.
    {"the old DIRFILE cannot be taken away for the new one",
     [] { posix::inject_failure(Syscall::unlink, EIO, "DIRFILE"); }, 53,
     Ending::banner_then_error, "DIRFILE could not be written: the device failed", false, 0},
    {"no unnamed files on this file system",
     [] { posix::inject_failure(Syscall::unnamed, EOPNOTSUPP); }, 0, Ending::flagged, "", false, 2},
    {"unnamed files refused as a directory that cannot hold them",
     [] { posix::inject_failure(Syscall::unnamed, EISDIR); }, 0, Ending::flagged, "", false, 2},
    {"unnamed files refused as an open the file system does not know",
     [] { posix::inject_failure(Syscall::unnamed, EINVAL); }, 0, Ending::flagged, "", false, 2},
    {"an unnamed file refused for want of permission",
     [] { posix::inject_failure(Syscall::unnamed, EACCES); }, 53, Ending::banner_then_error,
     "DIRFILE could not be written: permission denied by the host", false, 0},
    {"an unnamed file refused for want of room",
     [] { posix::inject_failure(Syscall::unnamed, ENOSPC); }, 53, Ending::banner_then_error,
     "DIRFILE could not be written: disk full", false, 0},
    {"an unnamed file that cannot be named without the capability to link it",
     [] { posix::inject_failure(Syscall::link, EPERM, "DIRFILE"); }, 0, Ending::flagged, "", false,
     2, true},
    {"an unnamed file that cannot be named where there is no /proc",
     [] { posix::inject_failure(Syscall::link, ENOENT, "DIRFILE"); }, 0, Ending::flagged, "", false,
     2, true},
    {"the name taken again before the new DIRFILE is given it",
     [] { posix::inject_failure(Syscall::link, EEXIST, "DIRFILE"); }, 0, Ending::flagged, "", false,
     2, true},
    {"no unnamed files, and the named one cannot be made",
     [] {
       posix::inject_failure(Syscall::unnamed, EOPNOTSUPP);
       posix::inject_failure(Syscall::create, EIO, "DIRFILE");
     },
     53, Ending::banner_then_error, "DIRFILE could not be written", false, 0},
    {"the mail directory cannot be listed for want of a free handle",
     [] { posix::inject_failure(Syscall::open_directory, EMFILE, "net"); }, 53,
     Ending::banner_then_error,
     "File not found: C:\\NET\\ ({}/net): the mail directory could not be listed: no free file "
     "handle",
     false, 0},
    {"the disk fails as the mail directory is listed",
     [] { posix::inject_failure(Syscall::open_directory, EIO, "net"); }, 57,
     Ending::banner_then_error,
     "Device I/O error: C:\\NET\\ ({}/net): the mail directory could not be listed: the device "
     "failed",
     false, 0},
    {"DIRFILE held by another program when it is deleted",
     // The first unlink of DIRFILE is the one that makes room for the new.
     [] { posix::inject_failure(Syscall::unlink, EBUSY, "DIRFILE", 2); }, 75,
     Ending::banner_then_error, "Path/File access error", true, 0},
    {"DIRFILE busy as a running program when it is deleted",
     [] { posix::inject_failure(Syscall::unlink, ETXTBSY, "DIRFILE", 2); }, 75,
     Ending::banner_then_error, "Path/File access error", true, 0},
    // What a file interface with 32-bit sizes or times answers for a file of
    // 2 GiB or more, or one dated after 2038.
    {"a message file too large for the host's file interface",
     [] { posix::inject_failure(Syscall::open, EOVERFLOW, "1.MSG"); }, 75,
     Ending::highest_then_error,
     "zandrel: Path/File access error: C:\\NET\\1.MSG ({}/net/1.MSG): too large for this "
     "system's file interface\n",
     false, 0},
};

// What the user sees of each report the host can give: the error number a
// run ends with when CONFIG.DOG cannot be opened or read, and when the flag
// cannot be written, for the errno behind it, and the file's host path.
TEST(SyscallFaults, EachHostReportEndsTheRunWithItsNumber) {
  const struct {
    Syscall call;
    int error;
    int status;
  } cases[] = {
      {Syscall::open, ENOENT, 53},       {Syscall::open, ENOTDIR, 76},
      {Syscall::open, EACCES, 75},       {Syscall::open, EPERM, 75},
      {Syscall::open, EISDIR, 75},       {Syscall::open, ETXTBSY, 70},
      {Syscall::open, EBUSY, 70},        {Syscall::open, EROFS, 70},
      {Syscall::open, EIO, 57},          {Syscall::open, ENXIO, 68},
      {Syscall::open, ENODEV, 68},       {Syscall::open, ENOMEDIUM, 71},
      {Syscall::open, EMEDIUMTYPE, 72},  {Syscall::open, EMFILE, 53},
      {Syscall::open, ENFILE, 53},       {Syscall::open, ENOMEM, 7},
      {Syscall::open, ENAMETOOLONG, 64}, {Syscall::open, EINVAL, 53},
      {Syscall::read, EIO, 57},          {Syscall::read, EISDIR, 75},
      {Syscall::write, ENOSPC, 61},      {Syscall::write, EDQUOT, 61},
      {Syscall::write, EFBIG, 61},       {Syscall::write, EIO, 25},
      {Syscall::write, EACCES, 75},      {Syscall::write, EAGAIN, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + " " + std::strerror(c.error));
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    auto files = real_files_for(tree);
    // The first read is CONFIG.DOG's; the first write is DIRFILE's, the
    // second the flag's.
    if (c.call == Syscall::open) {
      posix::inject_failure(Syscall::open, c.error, "CONFIG.DOG");
    } else if (c.call == Syscall::read) {
      posix::inject_failure(Syscall::read, c.error);
    } else {
      posix::inject_failure(Syscall::write, c.error, "", 2);
    }
    const InProcessOutcome outcome = run_over(*files);
    posix::clear_injected_failures();
    EXPECT_EQ(outcome.status, c.status);
    const std::string text(error_text(static_cast<ErrorNumber>(c.status)));
    EXPECT_EQ(outcome.err.rfind("zandrel: " + text + ": C:\\", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(" (" + tree.path() + "/"), std::string::npos) << outcome.err;
    EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
  }
}

TEST(SyscallFaults, TheRealHostsOwnFailureBranches) {
  std::string not_made;
  for (const SyscallCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.links_an_unnamed_file) {
      if (std::string refused = unnamed_files_refusal(tree); !refused.empty()) {
        not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
        continue;
      }
    }
    mail_setup(tree, {"1.MSG", "2.MSG"});
    // What an earlier run left: never to be read in place of this run's.
    tree.write("DIRFILE", "9        MSG\r\n");
    auto files = real_files_for(tree);
    c.inject();
    const InProcessOutcome outcome = run_over(*files);
    posix::clear_injected_failures();

    EXPECT_EQ(outcome.status, c.status);
    if (c.ending == Ending::flagged) {
      EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
      EXPECT_EQ(outcome.err, "");
    } else {
      const std::string before =
          c.ending == Ending::highest_then_error ? report_before_flagging("2.MSG") : banner_line();
      EXPECT_EQ(outcome.out, before + "Error: " + std::to_string(c.status) + " \r\n");
      std::string said = c.said;
      for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
      EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
    }
    std::set<std::string> expected = {"CONFIG.DOG", "net"};
    if (c.dirfile_left) expected.insert("DIRFILE");
    EXPECT_EQ(entries_of(tree), expected) << "no temporary file, no earlier DIRFILE";
    for (int i = 1; i <= 2; ++i) {
      const std::string bytes = tree.read("net/" + std::to_string(i) + ".MSG");
      EXPECT_EQ(bytes[179] == 'X', i <= c.flagged) << i << ".MSG";
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// The working directory's handle cannot be taken at the start: that is the
// run's first failure, said at CONFIG.DOG, not dropped.
TEST(SyscallFaults, AWorkingDirectoryThatCannotBeHeldEndsTheRunAtConfigDog) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  posix::inject_failure(Syscall::open_directory, EMFILE, "", 1);
  auto files = real_files_for(tree);
  const InProcessOutcome outcome = run_over(*files);
  posix::clear_injected_failures();
  EXPECT_EQ(outcome.status, 53);
  EXPECT_EQ(outcome.out, "Error: 53 \r\n");
  // The host path is the directory that could not be held.
  EXPECT_EQ(outcome.err, "zandrel: File not found: C:\\CONFIG.DOG (" + tree.path() +
                             "): no free file handle\n");
}

// A terminal read as CONFIG.DOG that cannot be put in raw mode ends the run
// with 57, as any device that cannot be: the failure is not passed over.
TEST(SyscallFaults, ATerminalThatCannotBeMadeRawEndsTheRun) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  TempTree tree;
  if (std::string refused = make_symbolic_link(::ptsname(master), tree / "CONFIG.DOG");
      !refused.empty()) {
    ::close(master);
    GTEST_SKIP() << refused;
  }
  auto files = real_files_for(tree);
  // The second question of the terminal: its settings, after whether it is one.
  posix::inject_failure(Syscall::terminal, EIO, "", 2);
  const InProcessOutcome outcome = run_over(*files);
  posix::clear_injected_failures();
  ::close(master);
  EXPECT_EQ(outcome.status, 57);
  EXPECT_EQ(outcome.err.rfind("zandrel: Device I/O error: C:\\CONFIG.DOG", 0), 0u) << outcome.err;
}

}  // namespace
}  // namespace zandrel
