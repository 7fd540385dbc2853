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

// A refused lock names the lock the system said is in its way; one it
// said nothing of leaves the refusal as it came.
TEST(DosFiles, ARefusedLockIsNamedByTheLockInItsWay) {
  const struct {
    LockKind asked;
    std::optional<LockKind> told;
    HostCause verdict;
  } cases[] = {
      {LockKind::shared, LockKind::exclusive, HostCause::locked_exclusive},
      {LockKind::exclusive, LockKind::exclusive, HostCause::locked_exclusive},
      {LockKind::exclusive, LockKind::shared, HostCause::locked_shared},
      {LockKind::exclusive, std::nullopt, HostCause::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    HostError refused{HostFailure::sharing_violation, ""};
    refused.lock_in_the_way = c.told;
    EXPECT_EQ(lock_refused(refused, c.asked).cause, c.verdict);
  }
}

// What a look tells of a file meets an open as the run's own open and lock
// would: a read refused for sharing lets no open through, and the locks
// told stand in the way as they are.
TEST(DosFiles, ALookTellsTheHoldInTheWayOfEachOpen) {
  const auto read_refused = [](HostFailure failure, HostCause cause) {
    EntryFacts facts;
    facts.reading = OpenAnswer{false, failure, cause};
    return facts;
  };
  const auto locked = [](std::optional<LockKind> held) {
    EntryFacts facts;
    facts.others_lock = OthersLock{held, false};
    return facts;
  };
  const struct {
    const char* what;
    EntryFacts facts;
    Access access;
    std::optional<HostCause> verdict;
  } cases[] = {
      {"no sharing, read", read_refused(HostFailure::sharing_violation, HostCause::share_mode),
       Access::read, HostCause::share_mode},
      {"no sharing, write", read_refused(HostFailure::sharing_violation, HostCause::share_mode),
       Access::write, HostCause::share_mode},
      {"a read refused for sharing by no share mode",
       read_refused(HostFailure::sharing_violation, HostCause::unknown), Access::write,
       HostCause::locked_exclusive},
      {"a read refused by permission", read_refused(HostFailure::access_denied,
                                                    HostCause::permission_denied),
       Access::write, std::nullopt},
      {"exclusive lock, read", locked(LockKind::exclusive), Access::read, HostCause::locked_exclusive},
      {"shared lock, read", locked(LockKind::shared), Access::read, std::nullopt},
      {"shared lock, write", locked(LockKind::shared), Access::read_write, HostCause::locked_shared},
      {"no lock", locked(std::nullopt), Access::read_write, std::nullopt},
      {"locks untold", EntryFacts{}, Access::read_write, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(looked_hold_in_the_way(c.facts, c.access), c.verdict);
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

// The room on a medium is asked of the host once while the run changes
// nothing, and asked again once it has changed something: a room told
// before DIRFILE was written or a message grew must not decide what comes
// after. The host's second answer is a failure, so whether it was asked
// shows in what free_bytes() says.
TEST(DosFiles, TheRoomToldIsForgottenOnceTheRunChangesTheDisk) {
  enum class Between { nothing, dirfile, growth };
  const struct {
    Between between;
    Intent intent;
    bool asked_again;
  } cases[] = {
      {Between::nothing, Intent::act, false},
      {Between::dirfile, Intent::look, false},
      {Between::growth, Intent::look, false},
      {Between::dirfile, Intent::act, true},
      {Between::growth, Intent::act, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    MemoryFiles memory;
    memory.disk.add_file("/1.msg", std::string(100, 'm'));
    memory.disk.fail(Call::room, HostError{HostFailure::hardware_fault, ""}, "", 2);
    ASSERT_TRUE(memory.files.free_bytes('C').ok());
    if (c.between == Between::growth) {
      auto file = memory.files.open("C:\\1.MSG", Access::read_write, OpenKind::message, c.intent);
      ASSERT_TRUE(file.ok());
      ASSERT_TRUE(file.value()->seek(179).ok());
      ASSERT_TRUE(file.value()->write("X").ok());
    } else if (c.between == Between::dirfile) {
      ASSERT_TRUE(memory.files.replace_file("C:\\DIRFILE", "1.MSG\r\n", c.intent).ok());
    }
    EXPECT_EQ(!memory.files.free_bytes('C').ok(), c.asked_again);
  }
}

}  // namespace
}  // namespace zandrel
