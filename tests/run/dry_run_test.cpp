// A dry run on the same trees as a flagging run: it names exactly the files
// the run flags, ends the same way, and leaves every file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "platform/posix/posix_syscalls.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/lock_holder.h"
#include "support/posix/modes.h"
#include "support/run_support.h"
#include "support/tmpfs_mount.h"

namespace zandrel {
namespace {

using namespace testing;

// What a tree holds on to while it is run: locks of other processes,
// mounts, attributes to take away again.
using Held = std::vector<std::shared_ptr<void>>;

struct Tree {
  const char* what;
  // Sets up one copy of the tree; gives why it cannot be made here, or
  // nothing.
  std::function<std::string(const TempTree&, Held&)> setup;
  // How both runs are started on it, beyond the options of any run.
  std::function<void(const TempTree&, RunOptions&)> started = [](const TempTree&, RunOptions&) {};
};

std::string messages(const TempTree& t, std::initializer_list<const char*> names) {
  mail_setup(t, names);
  return {};
}

// The append-only attribute set on `path`, and taken away again.
std::string append_only(const TempTree& t, const std::string& relative, Held& held) {
  if (::geteuid() != 0) return "the append-only attribute can be set by root only";
  const int fd = ::open((t / relative).c_str(), O_RDONLY);
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    if (fd >= 0) ::close(fd);
    return "the file system here has no file attributes";
  }
  if (::ioctl(fd, FS_IOC_SETFLAGS, (flags |= FS_APPEND_FL, &flags)) != 0) {
    ::close(fd);
    return "the file system here refuses the append-only attribute";
  }
  held.push_back(std::shared_ptr<void>(nullptr, [fd, flags](void*) mutable {
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }));
  return {};
}

const Tree kTrees[] = {
    {"three messages", [](const TempTree& t, Held&) { return messages(t, {"3.MSG", "12.MSG", "7.MSG"}); }},
    {"every length", [](const TempTree& t, Held&) {
       mail_setup(t, {});
       for (std::size_t size : {0, 100, 179, 180, 500}) {
         t.write("net/" + std::to_string(size + 1) + ".MSG", patterned_bytes(size));
       }
       return std::string();
     }},
    {"host names in any case among others", [](const TempTree& t, Held&) {
       mail_setup(t, {"4.msg", "5.Msg", "6.MSG"});
       t.write("net/notes.txt", "x");
       t.write("net/123456789.msg", "x");
       return std::string();
     }},
    {"an empty mail directory", [](const TempTree& t, Held&) { return messages(t, {}); }},
    {"an earlier run's DIRFILE", [](const TempTree& t, Held&) {
       mail_setup(t, {"1.MSG"});
       t.write("DIRFILE", "9        MSG\r\n");
       return std::string();
     }},
    {"a DIRFILE that is a directory", [](const TempTree& t, Held&) {
       mail_setup(t, {"1.MSG"});
       t.make_directory("DIRFILE");
       return std::string();
     }},
    {"a working directory the user cannot write",
     [](const TempTree& t, Held&) {
       if (::geteuid() != 0) return std::string("running as another user needs root");
       if (!runnable_by_any_user()) return std::string("the built program lies where another user cannot run it");
       mail_setup(t, {"1.MSG"});
       return set_mode(t.path(), 0755);
     },
     [](const TempTree&, RunOptions& options) { options.user = 65534; }},
    {"a message file the user may not write",
     [](const TempTree& t, Held&) {
       if (::geteuid() != 0) return std::string("running as another user needs root");
       if (!runnable_by_any_user()) return std::string("the built program lies where another user cannot run it");
       mail_setup(t, {"1.MSG", "2.MSG"});
       std::string refused = set_mode(t.path(), 0777);
       if (refused.empty()) refused = set_mode(t / "net", 0777);
       if (refused.empty()) refused = set_mode(t / "net/1.MSG", 0666);
       if (refused.empty()) refused = set_mode(t / "net/2.MSG", 0644);
       return refused;
     },
     [](const TempTree&, RunOptions& options) { options.user = 65534; }},
    {"a read-only message file", [](const TempTree& t, Held&) {
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       return set_mode(t / "net/2.MSG", 0444);
     }},
    {"an append-only message file", [](const TempTree& t, Held& held) {
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       return append_only(t, "net/2.MSG", held);
     }},
    {"a symbolic link among the messages", [](const TempTree& t, Held&) {
       mail_setup(t, {"1.MSG", "3.MSG"});
       t.write("outside", patterned_bytes(500));
       return make_symbolic_link(t / "outside", t / "net/2.MSG");
     }},
    {"a message locked by another process", [](const TempTree& t, Held& held) {
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       held.push_back(std::make_shared<LockHolder>(t / "net/2.MSG", OtherLock::fcntl_write));
       return std::string();
     }},
    {"a shared lock on a message", [](const TempTree& t, Held& held) {
       mail_setup(t, {"1.MSG", "2.MSG"});
       held.push_back(std::make_shared<LockHolder>(t / "net/2.MSG", OtherLock::flock_shared));
       return std::string();
     }},
    {"a lock the run was started holding",
     [](const TempTree& t, Held&) { return messages(t, {"1.MSG", "2.MSG"}); },
     [](const TempTree& t, RunOptions& options) { options.inherited_lock = t / "net/2.MSG"; }},
    {"a short message that must grow on a full disk", [](const TempTree& t, Held& held) {
       mail_setup(t, {});
       auto mount = std::make_shared<TmpfsMount>(t / "net", "64k");
       if (!mount->refusal().empty()) return mount->refusal();
       held.push_back(mount);
       t.write("net/1.MSG", patterned_bytes(500));
       t.write("net/2.MSG", "");
       // Fill what is left of the file system.
       const int fd = ::open((t / "net/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
       const std::string block(4096, 'f');
       while (::write(fd, block.data(), block.size()) > 0) {
       }
       while (::write(fd, block.data(), 1) > 0) {
       }
       ::close(fd);
       return std::string();
     }},
    {"a short message beyond the file size limit",
     [](const TempTree& t, Held&) {
       mail_setup(t, {});
       t.write("net/1.MSG", "");
       return std::string();
     },
     [](const TempTree&, RunOptions& options) { options.file_size_limit = 179; }},
    {"501 message files", [](const TempTree& t, Held&) {
       mail_setup(t, {});
       for (int i = 1; i <= 501; ++i) t.write("net/" + std::to_string(i) + ".MSG", "");
       return std::string();
     }},
};

class Agreement : public ::testing::TestWithParam<const Tree*> {};

// A dry run on the same tree as a flagging run: it names exactly the files
// the run flags, ends the same way, and leaves every file as it was.
TEST_P(Agreement, ADryRunEndsAsTheRunAndNamesWhatItFlags) {
  const Tree& tree_case = *GetParam();
  {
    TempTree dry_tree;
    TempTree real_tree;
    Held held;
    if (std::string refusal = tree_case.setup(dry_tree, held); !refusal.empty()) GTEST_SKIP() << refusal;
    if (std::string refusal = tree_case.setup(real_tree, held); !refusal.empty()) GTEST_SKIP() << refusal;
    const auto before = snapshot(dry_tree);

    RunOptions dry_options = options_in(dry_tree, {"--dry-run"});
    tree_case.started(dry_tree, dry_options);
    RunOptions real_options = options_in(real_tree, {});
    tree_case.started(real_tree, real_options);
    const RunOutcome dry = run_zandrel(dry_options);
    const RunOutcome real = run_zandrel(real_options);

    EXPECT_TRUE(same_entries(snapshot(dry_tree), before)) << "the dry run changed the tree";
    EXPECT_EQ(dry.status, real.status) << "dry run: " << dry.err << "run: " << real.err;
    if (real.err.empty()) {
      EXPECT_EQ(dry.err, "");
    }
    // The files the real run flagged, upper-cased as the names are.
    std::vector<std::string> flagged;
    for (const auto& entry : before) {
      const std::string& relative = entry.first;
      if (relative.rfind("net/", 0) != 0) continue;
      if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(real_tree / relative))) continue;
      const std::string after = real_tree.read(relative);
      if (after.size() >= 180 && after[179] == 'X') {
        flagged.push_back("C:\\NET\\" + upper_ascii(relative.substr(4)));
      }
    }
    // The dry run's names stand where the real run's flagged line stands.
    std::string out = dry.out;
    std::vector<std::string> named;
    const std::string spacer = "\r\n\r\r\n";
    std::size_t at = out.find(spacer);
    if (at != std::string::npos && out.find("Highest message: ") != std::string::npos) {
      at += spacer.size();
      for (std::size_t end; out.compare(at, 3, "C:\\") == 0 && (end = out.find("\r\n", at)) != std::string::npos;) {
        named.push_back(out.substr(at, end - at));
        out.erase(at, end + 2 - at);
      }
    }
    std::sort(named.begin(), named.end());
    std::sort(flagged.begin(), flagged.end());
    EXPECT_EQ(named, flagged);
    std::string real_out = real.out;
    const std::string flagged_line = "All Messages Now Flagged.\r\n";
    if (auto line = real_out.find(flagged_line); line != std::string::npos) real_out.erase(line, flagged_line.size());
    EXPECT_EQ(out, real_out);
  }
}

std::vector<const Tree*> trees() {
  std::vector<const Tree*> rows;
  for (const Tree& t : kTrees) rows.push_back(&t);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(DryRun, Agreement, ::testing::ValuesIn(trees()),
                         [](const auto& info) { return case_name(info.param->what); });

// Another process that holds a read lease on a file, as a file server or an
// indexer does, and learns when anyone breaks it: an open for writing does.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string& path) {
    int ready[2];
    int ask[2];
    if (::pipe(ready) != 0 || ::pipe(ask) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(ask[1]);
      struct sigaction on_break {};
      on_break.sa_handler = [](int) { broken_ = 1; };
      ::sigaction(SIGIO, &on_break, nullptr);
      const int fd = ::open(path.c_str(), O_RDONLY);
      char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1 || answer != 'y') ::_exit(1);
      char request = 0;
      while (::read(ask[0], &request, 1) == -1 && errno == EINTR) {
      }
      answer = broken_ == 0 && ::fcntl(fd, F_GETLEASE) == F_RDLCK ? 'i' : 'b';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(ask[0]);
    from_ = ready[0];
    to_ = ask[1];
    char answer = 'n';
    held_ = ::read(from_, &answer, 1) == 1 && answer == 'y';
  }
  ~LeaseHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_);
    ::close(to_);
  }
  bool held() const { return held_; }
  // Whether the lease is still held and nobody has begun to break it.
  bool intact() {
    char answer = 'b';
    if (::write(to_, "?", 1) != 1 || ::read(from_, &answer, 1) != 1) return false;
    return answer == 'i';
  }

 private:
  static inline volatile sig_atomic_t broken_ = 0;
  pid_t pid_ = -1;
  int from_ = -1;
  int to_ = -1;
  bool held_ = false;
};

// A dry run opens nothing for writing and takes no lock: a read lease that
// another program holds stays unbroken, and a watcher of the mail
// directory sees no file written or closed after writing.
class Disturbing : public ::testing::TestWithParam<bool> {};

TEST_P(Disturbing, ADryRunDisturbsNoOtherProgram) {
  const bool leased = GetParam();
  {
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
    std::optional<LeaseHolder> lease;
    if (leased) {
      lease.emplace(tree / "net/1.MSG");
      if (!lease->held()) GTEST_SKIP() << "leases cannot be taken here";
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (tree / "net").c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB), 0);
    const auto before = snapshot(tree);
    const RunOutcome dry = run_zandrel(options_in(tree, {"--dry-run"}));
    // A run would give 75 at the leased file: it would be opened for reading
    // only, and the write refused.
    EXPECT_EQ(dry.status, leased ? 75 : 0) << dry.err;
    if (leased) {
      EXPECT_TRUE(lease->intact()) << "the dry run broke the lease";
    }
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    EXPECT_EQ(got, -1) << "the dry run was seen writing or closing after a write";
    ::close(watch);
    EXPECT_TRUE(same_entries(snapshot(tree), before));
  }
}

INSTANTIATE_TEST_SUITE_P(DryRun, Disturbing, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "AReadLeaseOnAMessage" : "NothingHeld");
});

// The names a dry run prints read as a user reads them: a working
// directory whose name holds dots and a backslash before an x is shown as
// it is, and only what would act on a terminal is escaped.
TEST(DryRun, NamesArePrintedAsTheyRead) {
  const struct {
    const char* directory;
    const char* name;   // printed for net\1.MSG below the directory
  } cases[] = {
      {"x.y.z", "C:\\x.y.z\\NET\\1.MSG"},
      {"caf\xC3\xA9", "C:\\caf\xC3\xA9\\NET\\1.MSG"},
      {"w\x1B[2J", "C:\\w\\x1B[2J\\NET\\1.MSG"},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    // A name the file system here refuses (exFAT takes no control byte)
    // leaves its row out, and says so.
    if (std::string refused = tree.make_file(std::string(c.directory) + "/CONFIG.DOG", "MAIL NET\\\r\n");
        !refused.empty()) {
      not_made += (not_made.empty() ? "" : "; ") + refused;
      continue;
    }
    tree.write(std::string(c.directory) + "/net/1.MSG", patterned_bytes(500));
    RunOptions options = options_in(tree, {"--dry-run"});
    options.directory = tree / c.directory;
    const RunOutcome dry = run_zandrel(options);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, report_before_flagging("1.MSG") + c.name + "\r\n\r\r\n\n\r\n");
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// Where the host cannot tell another program's lock without taking one (no
// lock table to read), a dry run ends as it would and names each file it
// could not tell all of.
TEST(DryRun, WhatCannotBeToldIsNamed) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  auto files = real_files_for(tree);
  posix::inject_failure(posix::Syscall::lock_table, EACCES, "", 1);
  const InProcessOutcome dry = run_over(*files, RunMode::dry_run);
  posix::clear_injected_failures();
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, report_before_flagging("2.MSG") + "C:\\NET\\1.MSG\r\nC:\\NET\\2.MSG\r\n\r\r\n\n\r\n");
  EXPECT_EQ(dry.err,
            "zandrel: not foretold for C:\\NET\\1.MSG, C:\\NET\\2.MSG: another program's lock on "
            "it could not be told (the lock table could not be read); a run may still be refused "
            "there\n");
}

TEST(DryRun, ShortOptionIsTheSame) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  const RunOutcome dry = run_zandrel(options_in(tree, {"-n"}));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, report_before_flagging("1.MSG") + "C:\\NET\\1.MSG\r\n\r\r\n\n\r\n");
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
  EXPECT_FALSE(tree.exists("DIRFILE"));
}

}  // namespace
}  // namespace zandrel
