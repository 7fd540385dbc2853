// Whole runs over the memory host with one of its mechanisms made to fail,
// so that what the DOS rules above the mechanisms do with a failure is what
// the run meets: the error number, and a diagnostic that names the DOS name
// and the host entry, whichever mechanism it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/run_mode.h"
#include "support/memory_files.h"
#include "support/in_process.h"

namespace zandrel {
namespace {

using Call = MemoryFileSystem::Call;
using testing::InProcessOutcome;
using testing::run_over;

TEST(DosFiles, EachFailingMechanismEndsTheRunNamingTheEntry) {
  const struct {
    const char* what;
    Call call;
    const char* match;
    HostFailure failure;
    int status;
    const char* said;  // the start of the diagnostic
    char flag = 'm';   // the byte at 179 of 2.MSG afterwards
    RunMode mode = RunMode::flag;
  } cases[] = {
      {"CONFIG.DOG cannot be opened", Call::open, "CONFIG.DOG", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\CONFIG.DOG (/CONFIG.DOG)"},
      {"CONFIG.DOG cannot be read", Call::read, "CONFIG.DOG", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\CONFIG.DOG (/CONFIG.DOG)"},
      {"the mail directory cannot be opened", Call::open_directory, "net",
       HostFailure::no_free_handle, 53, "zandrel: File not found: C:\\NET\\ (/net)"},
      {"the mail directory cannot be read", Call::read_directory, "net",
       HostFailure::hardware_fault, 57, "zandrel: Device I/O error: C:\\NET\\ (/net)"},
      {"DIRFILE cannot be written", Call::create, "DIRFILE", HostFailure::disk_full, 53,
       "zandrel: File not found: C:\\DIRFILE (/DIRFILE)"},
      {"DIRFILE cannot be read back", Call::read, "DIRFILE", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\DIRFILE (/DIRFILE)"},
      {"DIRFILE cannot be deleted", Call::remove, "DIRFILE", HostFailure::sharing_violation, 75,
       "zandrel: Path/File access error: C:\\DIRFILE (/DIRFILE)"},
      {"a message file cannot be locked", Call::lock, "2.msg", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\NET\\2.MSG (/net/2.msg)"},
      {"a message file cannot be written", Call::write, "2.msg", HostFailure::disk_full, 61,
       "zandrel: Disk full: C:\\NET\\2.MSG (/net/2.msg)"},
      // The flag is written before the close fails.
      {"a message file cannot be closed", Call::close, "2.msg", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\NET\\2.MSG (/net/2.msg)", 'X'},
      {"a message file cannot be described", Call::describe, "2.msg", HostFailure::hardware_fault, 57,
       "zandrel: Device I/O error: C:\\NET\\2.MSG (/net/2.msg)"},
      {"a message file cannot be looked at by a dry run", Call::look_at, "2.msg",
       HostFailure::hardware_fault, 57, "zandrel: Device I/O error: C:\\NET\\2.MSG (/net/2.msg)", 'm',
       RunMode::dry_run},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles memory;
    memory.disk.add_file("/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
    memory.disk.add_file("/net/1.msg", std::string(200, 'm'));
    memory.disk.add_file("/net/2.msg", std::string(200, 'm'));
    memory.disk.fail(c.call, HostError{c.failure, ""}, c.match);
    const InProcessOutcome outcome = run_over(memory.files, c.mode);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err.rfind(c.said, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out.find("All Messages Now Flagged."), std::string::npos) << outcome.out;
    EXPECT_EQ(memory.disk.file("/net/2.msg").value_or("")[179], c.flag);
  }
}

TEST(DosFiles, EveryLockVerdictComesFromTheHoldAndTheAccess) {
  const struct {
    OthersHold hold;
    Reading reading;
    Access access;
    std::optional<HostCause> verdict;
  } cases[] = {
      {OthersHold::exclusive_lock, Reading::refused, Access::read, HostCause::locked_exclusive},
      {OthersHold::exclusive_lock, Reading::refused, Access::read_write, HostCause::locked_exclusive},
      {OthersHold::shared_lock, Reading::allowed, Access::read, std::nullopt},
      {OthersHold::shared_lock, Reading::allowed, Access::write, HostCause::locked_shared},
      {OthersHold::share_mode, Reading::refused, Access::read, HostCause::share_mode},
      {OthersHold::share_mode, Reading::refused, Access::read_write, HostCause::share_mode},
      {OthersHold::share_mode, Reading::allowed, Access::read, std::nullopt},
      {OthersHold::share_mode, Reading::allowed, Access::read_write, HostCause::deny_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    EXPECT_EQ(hold_in_the_way(c.hold, c.reading, c.access), c.verdict);
  }
}

// The memory host tells of the lock that is in the way, whosever it is: the
// program's own shared lock refuses its exclusive one as a shared lock.
TEST(MemoryFileSystem, LockInTheWayIsToldByItsOwnKind) {
  const struct {
    const char* what;
    std::optional<LockKind> another;  // another program's lock, if any
    LockKind first;                   // the program's own lock taken first, if no other's
    LockKind second;
    HostCause told;
  } cases[] = {
      {"own shared, then exclusive", std::nullopt, LockKind::shared, LockKind::exclusive,
       HostCause::locked_shared},
      {"own exclusive, then shared", std::nullopt, LockKind::exclusive, LockKind::shared,
       HostCause::locked_exclusive},
      {"another's shared, then exclusive", LockKind::shared, LockKind::shared, LockKind::exclusive,
       HostCause::locked_shared},
      {"another's exclusive, then shared", LockKind::exclusive, LockKind::shared, LockKind::shared,
       HostCause::locked_exclusive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem disk;
    disk.add_file("/1.msg", std::string(200, 'm'));
    auto directory = disk.open_working_directory();
    ASSERT_TRUE(directory.ok());
    auto open = [&] {
      auto file = directory.value()->open("1.msg", Access::read_write, Links::not_followed,
                                          Blocking::never);
      EXPECT_TRUE(file.ok());
      return std::move(file.value());
    };
    std::unique_ptr<HostFile> first;
    if (c.another) {
      disk.lock_by_another("/1.msg", *c.another);
    } else {
      first = open();
      ASSERT_TRUE(first->lock(c.first).ok());
    }
    auto refused = open()->lock(c.second);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().failure, HostFailure::sharing_violation);
    EXPECT_EQ(refused.error().cause, c.told);
  }
}

TEST(DosFiles, OnlyAMissingEntryBecomesAPathNotFound) {
  const struct {
    HostFailure reported;
    HostFailure verdict;
  } cases[] = {
      {HostFailure::file_not_found, HostFailure::path_not_found},
      {HostFailure::path_not_found, HostFailure::path_not_found},
      {HostFailure::access_denied, HostFailure::access_denied},
      {HostFailure::no_free_handle, HostFailure::no_free_handle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reported));
    EXPECT_EQ(directory_sought(HostError{c.reported, "", HostCause::unknown}).failure, c.verdict);
  }
}

// The memory host reports a missing directory as a disk does: the entry is
// missing, and a file in its place is no directory.
TEST(MemoryFileSystem, MissingDirectoryIsReportedAsTheEntryMissing) {
  MemoryFileSystem disk;
  disk.add_file("/file", "not a directory");
  auto working = disk.open_working_directory();
  ASSERT_TRUE(working.ok());
  EXPECT_EQ(working.value()->open_directory("gone").error().failure, HostFailure::file_not_found);
  EXPECT_EQ(working.value()->open_directory("file").error().failure, HostFailure::path_not_found);
  EXPECT_EQ(disk.open_root("/gone").error().failure, HostFailure::file_not_found);
}

}  // namespace
}  // namespace zandrel
