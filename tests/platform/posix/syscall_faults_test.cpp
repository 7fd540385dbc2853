// Whole runs over the real host with one system call made to fail below the
// host's own logic, or a read made to answer other bytes than were written,
// so that its handling of failures no disk here makes on demand is what the
// run meets: the clean-up after a DIRFILE that could not be written, the
// fallback where unnamed files are refused, a read-back that answers wrong,
// the number for a delete refused by sharing; and, at a moment of the run,
// another run or program at work on DIRFILE.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "base/error_numbers.h"
#include "platform/posix/posix_syscalls.h"
#include "run/run.h"
#include "support/fake_keyboard.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/faulty_file_services.h"
#include "support/in_process.h"
#include "support/lock_holder.h"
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

// What another program, or another run, does in the working directory at
// a moment of the run: before its file services' call whose record begins
// with `call` ("remove C:\DIRFILE"), or else before its system call
// `syscall` on a name that holds `name` ("" for any, as for a call on a
// handle), the `nth` such call and, with `again`, every one after it.
// What `act` keeps (a lock another process holds) lasts until the row has
// been checked.
struct Neighbour {
  const char* call = nullptr;
  Syscall syscall = Syscall::create;
  const char* name = "";
  int nth = 1;
  bool again = false;
  std::function<void(const TempTree&, std::vector<std::shared_ptr<void>>&)> act;
};

struct SyscallCase {
  const char* what;
  std::function<void()> inject;
  int status;
  Ending ending;
  // Part of the diagnostic of a run that fails; all that standard error
  // holds for one that ends well.
  const char* said;
  bool dirfile_left;
  int flagged;  // of 1.MSG and 2.MSG, how many from the first
  Neighbour neighbour = {};
  const char* dirfile = nullptr;  // what a DIRFILE left holds, when it is not the earlier run's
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

// A listing another program put under the name DIRFILE.
constexpr const char* kOthersDirfile = "1        MSG\r\n";

void refuse_unnamed_files() { posix::inject_failure(Syscall::unnamed, EOPNOTSUPP); }

// Another run's DIRFILE, live: made under the name and held with the lock a
// run holds on it while it writes and reads it.
void make_live_dirfile(const TempTree& tree, std::vector<std::shared_ptr<void>>& kept) {
  tree.write("DIRFILE", kOthersDirfile);
  kept.push_back(std::make_shared<LockHolder>(tree / "DIRFILE", OtherLock::flock_exclusive));
}

// Another program's DIRFILE renamed over the name, as `mv` puts it there.
void rename_over_dirfile(const TempTree& tree, std::vector<std::shared_ptr<void>>&) {
  tree.write("others", kOthersDirfile);
  std::filesystem::rename(tree / "others", tree / "DIRFILE");
}

// Whether this process holds a descriptor open on the file `identity`.
bool held_open(const struct stat& identity) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == identity.st_dev &&
        st.st_ino == identity.st_ino) {
      return true;
    }
  }
  return false;
}

const SyscallCase kCases[] = {
    {"the new DIRFILE cannot be given its name",
     [] { posix::inject_failure(Syscall::link, ENOSPC, "DIRFILE"); }, 53,
     Ending::banner_then_error, "DIRFILE could not be written: disk full", false, 0, {}, nullptr, true},
    // It goes at the second try, and it is never read for this run's
    // listing.
    {"the old DIRFILE cannot be taken away for the new one",
     [] { posix::inject_failure(Syscall::unlink, EIO, "DIRFILE"); }, 53,
     Ending::banner_then_error,
     "DIRFILE could not be written: the DIRFILE already there cannot be removed: the device failed",
     false, 0},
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
     2, {}, nullptr, true},
    {"an unnamed file that cannot be named where there is no /proc",
     [] { posix::inject_failure(Syscall::link, ENOENT, "DIRFILE"); }, 0, Ending::flagged, "", false,
     2, {}, nullptr, true},
    {"the name taken again before the new DIRFILE is given it",
     [] { posix::inject_failure(Syscall::link, EEXIST, "DIRFILE"); }, 0, Ending::flagged, "", false,
     2, {}, nullptr, true},
    {"no unnamed files, and the named one cannot be made",
     [] {
       posix::inject_failure(Syscall::unnamed, EOPNOTSUPP);
       posix::inject_failure(Syscall::create, EIO, "DIRFILE");
     },
     53, Ending::banner_then_error, "DIRFILE could not be written", false, 0},
    // What a file system that answers wrong gives back: the listing is
    // the one that was written all the same, and the user is told. The
    // third read is DIRFILE's first; CONFIG.DOG takes two, its line and
    // its end.
    {"DIRFILE reads back as NUL bytes",
     [] { posix::inject_wrong_read(posix::WrongRead::nul_bytes, 3); }, 0, Ending::flagged,
     "zandrel: DIRFILE read back other bytes than this run wrote, from byte 0 on (C:\\DIRFILE, "
     "{}/DIRFILE); the messages were taken from the listing as it was written\n",
     false, 2},
    {"DIRFILE reads back empty", [] { posix::inject_wrong_read(posix::WrongRead::nothing, 3); }, 0,
     Ending::flagged,
     "zandrel: DIRFILE read back other bytes than this run wrote, from byte 0 on (C:\\DIRFILE, "
     "{}/DIRFILE); the messages were taken from the listing as it was written\n",
     false, 2},
    // Other runs in the same working directory, where DIRFILE is made under
    // its name or named as the run goes: another run's DIRFILE is left to
    // it, and this run reads its own listing from what it was to write.
    {"another run makes its DIRFILE between this run's replace and its create",
     refuse_unnamed_files, 0, Ending::flagged, "", true, 2,
     {nullptr, Syscall::create, "DIRFILE", 1, false, make_live_dirfile}, kOthersDirfile},
    {"another run names its DIRFILE between this run's replace and its naming", [] {}, 0,
     Ending::flagged, "", true, 2, {nullptr, Syscall::link, "DIRFILE", 1, false, make_live_dirfile},
     kOthersDirfile, true},
    // Many runs at once: the name is taken again before every try.
    {"the name taken again at every try to make DIRFILE under it", refuse_unnamed_files, 0,
     Ending::flagged, "", true, 2,
     {nullptr, Syscall::create, "DIRFILE", 1, true,
      [](const TempTree& tree, auto&) {
        if (!tree.exists("DIRFILE")) tree.write("DIRFILE", kOthersDirfile);
      }},
     kOthersDirfile},
    {"another DIRFILE renamed into place before this run's made under its name is read back",
     refuse_unnamed_files, 0, Ending::flagged, "", true, 2,
     {"read C:\\DIRFILE", Syscall::create, "", 1, false, rename_over_dirfile}, kOthersDirfile},
    // The run holds its DIRFILE open until it is removed: no file another
    // program makes under the name meanwhile can have its identity.
    {"another program's file made under the name between DIRFILE's reading and its removal",
     [] {}, 0, Ending::flagged, "", true, 2,
     {"remove C:\\DIRFILE", Syscall::create, "", 1, false,
      [](const TempTree& tree, auto&) {
        struct stat own {};
        ASSERT_EQ(::stat((tree / "DIRFILE").c_str(), &own), 0);
        std::filesystem::remove(tree / "DIRFILE");
        EXPECT_TRUE(held_open(own)) << "the run let go of its DIRFILE before its removal";
        tree.write("DIRFILE", kOthersDirfile);
      }},
     kOthersDirfile},
    // Only what the run made goes when it cannot be written, by its identity.
    {"a DIRFILE made under its name that the disk has no room for", [] {
       refuse_unnamed_files();
       posix::inject_failure(Syscall::write, ENOSPC);
     },
     53, Ending::banner_then_error, "DIRFILE could not be written: disk full", false, 0},
    {"a DIRFILE made under its name that the disk has no room for, another renamed over it",
     [] {
       refuse_unnamed_files();
       posix::inject_failure(Syscall::write, ENOSPC);
     },
     53, Ending::banner_then_error, "DIRFILE could not be written: disk full", true, 0,
     {nullptr, Syscall::write, "", 1, false, rename_over_dirfile}, kOthersDirfile},
    // The first unlink of DIRFILE makes room for the new; the second is
    // the clean-up after the failed write.
    {"a DIRFILE made under its name that the disk has no room for, and that cannot be removed",
     [] {
       refuse_unnamed_files();
       posix::inject_failure(Syscall::write, ENOSPC);
       posix::inject_failure(Syscall::unlink, EIO, "DIRFILE", 2);
     },
     53, Ending::banner_then_error,
     "DIRFILE could not be written: disk full; the partly written DIRFILE cannot be removed: the "
     "device failed",
     true, 0, {}, ""},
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
     "failed\n",
     false, 0},
    // Whatever reads DIRFILE next could take the earlier run's for this
    // one's listing: the user is told that it stays.
    {"the disk fails as the mail directory is listed, and the earlier DIRFILE cannot be removed",
     [] {
       posix::inject_failure(Syscall::open_directory, EIO, "net");
       posix::inject_failure(Syscall::unlink, EIO, "DIRFILE");
     },
     57, Ending::banner_then_error,
     "the mail directory could not be listed: the device failed; the DIRFILE already there cannot "
     "be removed: the device failed\n",
     true, 0, {}, "9        MSG\r\n"},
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
    std::vector<std::shared_ptr<void>> kept;
    const Neighbour& n = c.neighbour;
    int seen = 0;
    bool acted = false;
    if (n.act && n.call == nullptr) {
      posix::watch_calls([&](Syscall call, const std::string& path) {
        if (call != n.syscall || path.find(n.name) == std::string::npos) return;
        if (++seen == n.nth || (n.again && seen > n.nth)) {
          acted = true;
          n.act(tree, kept);
        }
      });
    }
    FaultyFileServices watched(*files);
    watched.on_call = [&](const std::string& call) {
      if (n.act && n.call != nullptr && !acted && call.rfind(n.call, 0) == 0) {
        acted = true;
        n.act(tree, kept);
      }
    };
    const InProcessOutcome outcome = run_over(watched);
    posix::watch_calls(nullptr);
    posix::clear_injected_failures();
    EXPECT_EQ(acted, static_cast<bool>(n.act)) << "the neighbour's moment never came";

    EXPECT_EQ(outcome.status, c.status);
    std::string said = c.said;
    for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
    if (c.ending == Ending::flagged) {
      // A run that ends well says only what the row says, or nothing.
      EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
      EXPECT_EQ(outcome.err, said);
    } else {
      const std::string before =
          c.ending == Ending::highest_then_error ? report_before_flagging("2.MSG") : banner_line();
      EXPECT_EQ(outcome.out, before + "Error: " + std::to_string(c.status) + " \r\n");
      EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
    }
    std::set<std::string> expected = {"CONFIG.DOG", "net"};
    if (c.dirfile_left) expected.insert("DIRFILE");
    EXPECT_EQ(entries_of(tree), expected) << "no temporary file, no earlier DIRFILE";
    if (c.dirfile != nullptr && tree.exists("DIRFILE")) {
      EXPECT_EQ(tree.read("DIRFILE"), c.dirfile) << "another's DIRFILE is left as it was";
    }
    for (int i = 1; i <= 2; ++i) {
      const std::string bytes = tree.read("net/" + std::to_string(i) + ".MSG");
      EXPECT_EQ(bytes[179] == 'X', i <= c.flagged) << i << ".MSG";
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// A directory the run holds is removed while it runs, on a file system
// (exFAT through FUSE, NFS) that then no longer knows the directory's handle
// at all: every look at the handle, and every question of what the user may
// do there, is answered "not there". That is a removed directory too: not
// message files that vanished one by one, not a DIRFILE that was not found.
TEST(SyscallFaults, ADirectoryWhoseHandleIsNoLongerKnownWasRemoved) {
  for (int error : {ENOENT, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    const auto unknown_from_now_on = [error] {
      for (int i = 0; i < 20; ++i) {
        posix::inject_failure(Syscall::stat, error);
        posix::inject_failure(Syscall::access, error);
      }
    };
    {
      SCOPED_TRACE("the mail directory, as its files are flagged");
      TempTree tree;
      mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
      auto files = real_files_for(tree);
      bool moved = false;
      posix::watch_calls([&](Syscall call, const std::string& path) {
        if (moved || call != Syscall::open || path != "2.MSG") return;
        moved = true;
        std::filesystem::copy(tree / "net", tree / "gone", std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(tree / "net");
        unknown_from_now_on();
      });
      const InProcessOutcome outcome = run_over(*files);
      posix::watch_calls(nullptr);
      posix::clear_injected_failures();
      EXPECT_EQ(outcome.status, 76);
      EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: 76 \r\n");
      EXPECT_NE(outcome.err.find("the directory was removed during the run"), std::string::npos)
          << outcome.err;
      EXPECT_EQ(tree.read("gone/1.MSG")[179], 'X');
      EXPECT_EQ(tree.read("gone/2.MSG"), patterned_bytes(500));
    }
    // exFAT's answer. Where a look-up of a name there is answered ESTALE as
    // well (NFS), the run ends at that look-up, before the handle is asked.
    if (error == ENOENT) {
      SCOPED_TRACE("the working directory, as DIRFILE is written");
      TempTree tree;
      tree.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
      tree.write("net/1.MSG", patterned_bytes(500));
      const InProcessOutcome outcome =
          run_with_neighbour(tree, "work", "replace C:\\work\\DIRFILE", [&] {
            std::filesystem::remove_all(tree / "work");
            unknown_from_now_on();
          });
      posix::clear_injected_failures();
      EXPECT_EQ(outcome.status, 53);
      EXPECT_EQ(outcome.err, "zandrel: File not found: C:\\work\\DIRFILE (" + tree.path() +
                                 "/work/DIRFILE): DIRFILE could not be written: the directory was "
                                 "removed during the run\n");
      EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
    }
  }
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

// A message file that goes between the reading of its name and the look at
// what it is is not listed, and the others are listed under their own
// names and flagged: each is read back as the file it is.
TEST(SyscallFaults, AMessageFileGoneAsItIsListedIsLeftOut) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  posix::inject_failure(Syscall::stat, ENOENT, "2.MSG");
  auto files = real_files_for(tree);
  const InProcessOutcome outcome = run_over(*files);
  posix::clear_injected_failures();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, flagged_report("3.MSG"));
  EXPECT_EQ(tree.read("net/1.MSG")[179], 'X');
  EXPECT_EQ(tree.read("net/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("net/3.MSG")[179], 'X');
}

// A terminal read as CONFIG.DOG that cannot be put in raw mode ends the run
// with 57, as any device that cannot be: the failure is not passed over,
// whichever of the terminal's questions fails. They come in turn: whether
// it is one, its settings, then the raw settings put on it.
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
  for (const int nth : {1, 2, 3}) {
    SCOPED_TRACE("terminal call " + std::to_string(nth));
    // A line and an end typed at the terminal: a run that read it as it
    // was, not raw, would read CONFIG.DOG to its end, not wait for keys.
    const std::string typed = "MAIL C:\\NET\\\r\x04";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    auto files = real_files_for(tree);
    posix::inject_failure(Syscall::terminal, EIO, "", nth);
    const InProcessOutcome outcome = run_over(*files);
    posix::clear_injected_failures();
    EXPECT_EQ(outcome.status, 57) << outcome.err;
    EXPECT_EQ(outcome.out, "Error: 57 \r\n");
    EXPECT_EQ(outcome.err.rfind("zandrel: Device I/O error: C:\\CONFIG.DOG (", 0), 0u) << outcome.err;
  }
  ::close(master);
}

}  // namespace
}  // namespace zandrel
