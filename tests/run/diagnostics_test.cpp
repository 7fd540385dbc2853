// The line on standard error when a run ends with an error: the error's
// text, the file, and the reason the host found, for each reason a user
// meets; standard output stays the report as it always was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "support/lock_holder.h"
#include "support/run_support.h"
#include "support/tmpfs_mount.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr uid_t kNobody = 65534;

enum class Report { nothing, banner, spacer };

struct Held {
  std::unique_ptr<LockHolder> lock;
  std::unique_ptr<TmpfsMount> mount;
  std::string skipped;  // why the case cannot be set up here
};

struct DiagnosticCase {
  const char* what;
  int status;
  Report report;
  std::string said;  // the diagnostic after "zandrel: "; {} stands for the tree
  std::function<void(const TempTree&, RunOptions&, Held&)> setup;
};

std::string fill_in(std::string text, const TempTree& tree) {
  for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, tree.path());
  return text;
}

// Fills what is left of the file system that holds `path`.
void fill(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// The run as nobody: the tree can be entered, nothing in it written.
void as_nobody(const TempTree& tree, RunOptions& options, Held& held) {
  if (::geteuid() != 0) {
    held.skipped = "running as another user needs root";
    return;
  }
  if (!runnable_by_any_user()) {
    held.skipped = "the built program lies where another user cannot run it";
    return;
  }
  ::chmod(tree.path().c_str(), 0755);
  options.user = kNobody;
}

const DiagnosticCase kCases[] = {
    {"a read-only message file", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): read-only file (no write permission)",
     [](const TempTree& t, RunOptions&, Held&) { ::chmod((t / "net/2.MSG").c_str(), 0444); }},
    {"a directory among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): a directory, not a regular file",
     [](const TempTree& t, RunOptions&, Held&) {
       std::filesystem::remove(t / "net/2.MSG");
       t.make_directory("net/2.MSG");
     }},
    {"a symbolic link among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): a symbolic link, not a regular file",
     [](const TempTree& t, RunOptions&, Held&) {
       std::filesystem::remove(t / "net/2.MSG");
       t.write("elsewhere", patterned_bytes(500));
       std::filesystem::create_symlink(t / "elsewhere", t / "net/2.MSG");
     }},
    {"a named pipe among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): a device, pipe or socket, not a "
     "regular file",
     [](const TempTree& t, RunOptions&, Held&) {
       std::filesystem::remove(t / "net/2.MSG");
       ::mkfifo((t / "net/2.MSG").c_str(), 0644);
     }},
    {"a message file the host's permissions keep from the run", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): permission denied by the host; "
     "opened for reading only",
     [](const TempTree& t, RunOptions& o, Held& h) {
       as_nobody(t, o, h);
       // The working directory and 1.MSG are the run's own; 2.MSG is not.
       ::chmod(t.path().c_str(), 0777);
       ::chmod((t / "net").c_str(), 0755);
       ::chmod((t / "net/1.MSG").c_str(), 0666);
     }},
    {"an exclusive lock of another process", 70, Report::spacer,
     "Permission denied: C:\\NET\\2.MSG ({}/net/2.MSG): locked by another process (exclusive lock)",
     [](const TempTree& t, RunOptions&, Held& h) {
       h.lock = std::make_unique<LockHolder>(t / "net/2.MSG", OtherLock::flock_exclusive);
     }},
    {"a shared lock of another process", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({}/net/2.MSG): locked by another process (shared "
     "lock); opened for reading only",
     [](const TempTree& t, RunOptions&, Held& h) {
       h.lock = std::make_unique<LockHolder>(t / "net/2.MSG", OtherLock::fcntl_read);
     }},
    {"a full disk", 61, Report::spacer,
     "Disk full: C:\\NET\\2.MSG ({}/net/2.MSG): disk full",
     [](const TempTree& t, RunOptions&, Held& h) {
       h.mount = std::make_unique<TmpfsMount>(t / "net", "64k");
       if (!h.mount->refusal().empty()) {
         h.skipped = h.mount->refusal();
         return;
       }
       t.write("net/1.MSG", patterned_bytes(500));
       t.write("net/2.MSG", "");
       t.write("net/3.MSG", patterned_bytes(500));
       fill(t / "net/FILLER");
     }},
    {"a read-only file system", 70, Report::spacer,
     "Permission denied: C:\\NET\\1.MSG ({}/net/1.MSG): read-only file system",
     [](const TempTree& t, RunOptions&, Held& h) {
       h.mount = std::make_unique<TmpfsMount>(t / "net", "256k");
       if (!h.mount->refusal().empty()) {
         h.skipped = h.mount->refusal();
         return;
       }
       for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) {
         t.write(name, patterned_bytes(500));
       }
       if (!h.mount->remount_read_only()) h.skipped = "the tmpfs could not be made read-only";
     }},
    {"a working directory the run cannot write", 53, Report::banner,
     "File not found: C:\\DIRFILE ({}/DIRFILE): DIRFILE could not be written: permission denied by "
     "the host",
     as_nobody},
    {"more message files than the table holds", 9, Report::banner,
     "Subscript out of range: C:\\DIRFILE: the mail directory holds 501 message files; at most 500 "
     "are flagged in one run",
     [](const TempTree& t, RunOptions&, Held&) {
       for (int i = 4; i <= 501; ++i) t.write("net/" + std::to_string(i) + ".MSG", "");
     }},
    {"a CONFIG.DOG that is a loop of symbolic links", 75, Report::nothing,
     "Path/File access error: C:\\CONFIG.DOG ({}/CONFIG.DOG): too many levels of symbolic links",
     [](const TempTree& t, RunOptions&, Held&) {
       std::filesystem::remove(t / "CONFIG.DOG");
       std::filesystem::create_symlink(t / "LOOP.DOG", t / "CONFIG.DOG");
       std::filesystem::create_symlink(t / "CONFIG.DOG", t / "LOOP.DOG");
     }},
    {"a drive setting that is not absolute", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C=fido is not an absolute path",
     [](const TempTree&, RunOptions& o, Held&) { o.environment["ZANDREL_DRIVE_C"] = "fido"; }},
    {"a drive setting that names nothing", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/nope was not found",
     [](const TempTree& t, RunOptions& o, Held&) { o.environment["ZANDREL_DRIVE_C"] = t / "nope"; }},
    {"a drive setting that names a file", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/CONFIG.DOG is not a directory",
     [](const TempTree& t, RunOptions& o, Held&) {
       o.environment["ZANDREL_DRIVE_C"] = t / "CONFIG.DOG";
     }},
    {"a drive that does not hold the working directory", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: the working directory {} is on no drive "
     "(ZANDREL_DRIVE_C={}/net does not hold it)",
     [](const TempTree& t, RunOptions& o, Held&) { o.environment["ZANDREL_DRIVE_C"] = t / "net"; }},
    {"a mail directory path too long for the listing command", 5, Report::nothing,
     "Illegal function call: mail directory path C:\\" + std::string(102, 'N') +
         "\\ has 106 characters; at most 105 fit",
     [](const TempTree& t, RunOptions&, Held&) {
       t.write("CONFIG.DOG", "MAIL C:\\" + std::string(102, 'N') + "\\\r\n");
     }},
};

TEST(Diagnostics, EachCauseIsSaidOnStandardError) {
  for (const DiagnosticCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
    RunOptions options = options_in(tree);
    Held held;
    c.setup(tree, options, held);
    if (!held.skipped.empty()) {
      std::cout << "skipped (" << c.what << "): " << held.skipped << "\n";
      continue;
    }
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, c.status);
    const std::string line = "Error: " + std::to_string(c.status) + " \r\n";
    switch (c.report) {
      case Report::nothing: EXPECT_EQ(outcome.out, line); break;
      case Report::banner: EXPECT_EQ(outcome.out, "Zandrel V4.3\r\n" + line); break;
      case Report::spacer: EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + line); break;
    }
    EXPECT_EQ(outcome.err, "zandrel: " + fill_in(c.said, tree) + "\n");
  }
}

}  // namespace
}  // namespace zandrel
