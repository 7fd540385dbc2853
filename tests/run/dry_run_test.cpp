// A dry run on the same trees as a flagging run: it names exactly the files
// the run flags, ends the same way, and leaves every file as it was. The
// trees the memory host can make as well, and the user's own permissions,
// are the rows of refusals_before_writing_test.cpp and
// read_only_files_test.cpp, over both hosts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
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
#include <deque>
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
#include "support/posix/removal_told.h"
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
  // Where the dry run cannot see what the run meets: the file its "not
  // foretold" line must name, and the run's status, which the dry run
  // cannot know. Unset, the dry run ends as the run does.
  const char* untold = nullptr;
  int run_status = 0;
};

std::string messages(const TempTree& t, std::initializer_list<const char*> names) {
  mail_setup(t, names);
  return {};
}

// The attribute `flag` (FS_APPEND_FL) set on `path`, and taken away
// again.
std::string with_attribute(const TempTree& t, const std::string& relative, int flag, Held& held) {
  if (::geteuid() != 0) return "the append-only and immutable attributes can be set by root only";
  const int fd = ::open((t / relative).c_str(), O_RDONLY);
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    if (fd >= 0) ::close(fd);
    return "the file system here has no file attributes";
  }
  if (::ioctl(fd, FS_IOC_SETFLAGS, (flags |= flag, &flags)) != 0) {
    ::close(fd);
    return "the file system here refuses the attribute";
  }
  held.push_back(std::shared_ptr<void>(nullptr, [fd, flags, flag](void*) mutable {
    flags &= ~flag;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }));
  return {};
}

// A run started with at most `limit` files open at once, its standard
// streams among them: at each limit the dry run runs out where the run does.
Tree at_most_open_files(int limit) {
  static std::deque<std::string> names;
  names.push_back("at most " + std::to_string(limit) + " open files");
  return Tree{names.back().c_str(),
              [](const TempTree& t, Held&) { return messages(t, {"1.MSG", "2.MSG", "3.MSG"}); },
              [limit](const TempTree&, RunOptions& options) {
                options.open_file_limit = static_cast<std::uint64_t>(limit);
              }};
}

// zandrel started in a pid namespace of its own with a /proc of its own,
// as in a container; an ordinary user makes a user namespace for it first.
std::vector<std::string> pid_namespace() {
  std::vector<std::string> words = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"};
  if (::geteuid() != 0) words.insert(words.begin() + 1, {"--user", "--map-root-user"});
  return words;
}

// zandrel started where /proc/locks is an empty file of the tree's.
std::vector<std::string> empty_lock_table(const TempTree& t) {
  return {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
          "mount --bind \"$0\" /proc/locks && exec \"$@\"", t / "no-locks"};
}

// Why a program cannot be started through `words` here; empty when it can.
std::string cannot_start_through(std::vector<std::string> words) {
  words.push_back("/bin/true");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  if (child < 0 || ::waitpid(child, &raw, 0) != child || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
    return words[0] + " " + words[1] + " is refused here (no namespaces for this user)";
  }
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
    {"an append-only message file", [](const TempTree& t, Held& held) {
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       return with_attribute(t, "net/2.MSG", FS_APPEND_FL, held);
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
    {"a shared record lock the run was started holding",
     [](const TempTree& t, Held&) { return messages(t, {"1.MSG", "2.MSG"}); },
     [](const TempTree& t, RunOptions& options) {
       options.inherited_lock = t / "net/2.MSG";
       options.inherited_kind = RunOptions::Inherited::record_shared;
     }},
    {"an exclusive record lock the run was started holding",
     [](const TempTree& t, Held&) { return messages(t, {"1.MSG", "2.MSG"}); },
     [](const TempTree& t, RunOptions& options) {
       options.inherited_lock = t / "net/2.MSG";
       options.inherited_kind = RunOptions::Inherited::record_exclusive;
     }},
    {"no free file entries for DIRFILE", [](const TempTree& t, Held& held) {
       auto mount = std::make_shared<TmpfsMount>(t.path(), "1m", 16);
       if (!mount->refusal().empty()) return mount->refusal();
       held.push_back(mount);
       mail_setup(t, {"1.MSG", "2.MSG"});
       // Every entry left taken, with room for bytes to spare.
       for (int i = 0;; ++i) {
         const int fd = ::open((t / ("fill" + std::to_string(i))).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
         if (fd < 0) break;
         ::close(fd);
       }
       return std::string();
     }},
    at_most_open_files(4),
    at_most_open_files(5),
    at_most_open_files(6),
    at_most_open_files(7),
    {"another program's lock seen from a pid namespace of its own",
     [](const TempTree& t, Held& held) {
       if (std::string refusal = cannot_start_through(pid_namespace()); !refusal.empty()) return refusal;
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       held.push_back(std::make_shared<LockHolder>(t / "net/2.MSG", OtherLock::fcntl_write));
       return std::string();
     },
     [](const TempTree&, RunOptions& options) { options.started_through = pid_namespace(); },
     "C:\\NET\\2.MSG", 70},
    {"another program's lock beside a lock table bound to an empty file",
     [](const TempTree& t, Held& held) {
       if (::geteuid() != 0) return std::string("binding a file over /proc/locks needs root");
       t.write("no-locks", "");
       if (std::string refusal = cannot_start_through(empty_lock_table(t)); !refusal.empty()) return refusal;
       mail_setup(t, {"1.MSG", "2.MSG", "3.MSG"});
       held.push_back(std::make_shared<LockHolder>(t / "net/2.MSG", OtherLock::fcntl_write));
       return std::string();
     },
     [](const TempTree& t, RunOptions& options) { options.started_through = empty_lock_table(t); },
     "C:\\NET\\2.MSG", 70},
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
    if (tree_case.untold) {
      // What the dry run cannot see it says it cannot see, of the very file
      // the run then ends at.
      EXPECT_EQ(real.status, tree_case.run_status) << real.err;
      const std::size_t line = dry.err.find("zandrel: not foretold for ");
      ASSERT_NE(line, std::string::npos) << dry.err;
      EXPECT_NE(dry.err.substr(line, dry.err.find('\n', line) - line).find(tree_case.untold),
                std::string::npos)
          << dry.err;
      return;
    }
    EXPECT_EQ(dry.status, real.status) << "dry run: " << dry.err << "run: " << real.err;
    if (real.err.empty()) {
      EXPECT_EQ(dry.err, dirfile_removal_untold(dry_tree));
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
// could not tell all of: ten of them, and how many more.
TEST(DryRun, WhatCannotBeToldIsNamed) {
  const struct {
    int messages;
    const char* named;
  } cases[] = {
      {2, "C:\\NET\\1.MSG, C:\\NET\\2.MSG"},
      {10, "C:\\NET\\1.MSG, C:\\NET\\10.MSG, C:\\NET\\2.MSG, C:\\NET\\3.MSG, C:\\NET\\4.MSG, "
           "C:\\NET\\5.MSG, C:\\NET\\6.MSG, C:\\NET\\7.MSG, C:\\NET\\8.MSG, C:\\NET\\9.MSG"},
      {12, "C:\\NET\\1.MSG, C:\\NET\\10.MSG, C:\\NET\\11.MSG, C:\\NET\\12.MSG, C:\\NET\\2.MSG, "
           "C:\\NET\\3.MSG, C:\\NET\\4.MSG, C:\\NET\\5.MSG, C:\\NET\\6.MSG, C:\\NET\\7.MSG and 2 more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages);
    TempTree tree;
    mail_setup(tree, {});
    for (int i = 1; i <= c.messages; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    auto files = real_files_for(tree);
    posix::inject_failure(posix::Syscall::lock_table, EACCES, "", 1);
    const InProcessOutcome dry = run_over(*files, RunMode::dry_run);
    posix::clear_injected_failures();
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out.rfind(report_before_flagging(std::to_string(c.messages) + ".MSG"), 0), 0u) << dry.out;
    EXPECT_EQ(dry.err, std::string("zandrel: not foretold for ") + c.named +
                           ": another program's lock on it could not be told (the lock table "
                           "could not be read); a run may still be refused there\n" +
                           dirfile_removal_untold(tree));
  }
}

// Another process that holds an exclusive flock on `kept`, then on `many`
// other files, all taken on one processor so that the host lists `kept`
// after the many; it gives up the many when asked, and keeps `kept`.
class ManyLocks {
 public:
  ManyLocks(const std::string& kept, const std::vector<std::string>& many) {
    int ready[2];
    int ask[2];
    if (::pipe(ready) != 0 || ::pipe(ask) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(ask[1]);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(::sched_getcpu(), &one);
      (void)::sched_setaffinity(0, sizeof one, &one);
      std::vector<int> held;
      bool locked = true;
      for (const std::string* path = &kept; path != nullptr;) {
        const int fd = ::open(path->c_str(), O_RDONLY | O_CREAT, 0644);
        locked = locked && fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (path != &kept) held.push_back(fd);
        path = held.size() < many.size() ? &many[held.size()] : nullptr;
      }
      char answer = locked ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char request = 0;
      while (::read(ask[0], &request, 1) == -1 && errno == EINTR) {
      }
      for (int fd : held) ::close(fd);
      if (::write(ready[1], "d", 1) != 1) ::_exit(1);
      while (::read(ask[0], &request, 1) == -1 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(ask[0]);
    from_ = ready[0];
    to_ = ask[1];
    char answer = 'n';
    held_ = ::read(from_, &answer, 1) == 1 && answer == 'y';
  }
  ~ManyLocks() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_);
    ::close(to_);
  }
  bool held() const { return held_; }
  bool give_up_the_many() {
    char answer = 0;
    return ::write(to_, "r", 1) == 1 && ::read(from_, &answer, 1) == 1 && answer == 'd';
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
  int to_ = -1;
  bool held_ = false;
};

// The host lists its lock table a page at a time, and the places in it move
// whenever a lock goes elsewhere: a lock held all along is still seen when
// hundreds of others go while the table is read.
TEST(DryRun, ALockHeldAllAlongIsSeenWhileOthersGo) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  std::vector<std::string> many;
  for (int i = 0; i < 400; ++i) many.push_back(tree / ("many" + std::to_string(i)));
  ManyLocks locks(tree / "net/2.MSG", many);
  ASSERT_TRUE(locks.held());
  int pieces = 0;
  bool gone = false;
  posix::watch_calls([&](posix::Syscall call, const std::string& path) {
    if (call != posix::Syscall::read || path != "/proc/locks") return;
    if (++pieces == 2) gone = locks.give_up_the_many();
  });
  auto files = real_files_for(tree);
  const InProcessOutcome dry = run_over(*files, RunMode::dry_run);
  posix::watch_calls(nullptr);
  ASSERT_TRUE(gone) << "the table was read in " << pieces << " pieces";
  EXPECT_EQ(dry.status, 70) << dry.err;
  EXPECT_NE(dry.err.find("C:\\NET\\2.MSG"), std::string::npos) << dry.err;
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
