// The memory host's own mechanisms, where the runs over it would not show
// a fault of its own: what a looked-at file tells of the locks in its way,
// and files that hold the entry they were opened on, whatever becomes of
// its name, its directory and the file system that opened it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "support/memory/memory_file_system.h"

namespace zandrel {
namespace {

// A memory tree with /net/1.msg, and its directory /net held open.
struct NetDirectory {
  NetDirectory() : disk(std::make_unique<MemoryFileSystem>()) {
    disk->add_file("/net/1.msg", std::string(200, 'm'));
    auto working = disk->open_working_directory();
    EXPECT_TRUE(working.ok());
    root = std::move(working.value());
    auto opened = root->open_directory("net");
    EXPECT_TRUE(opened.ok());
    net = std::move(opened.value());
  }

  std::unique_ptr<HostFile> open(Access access) {
    auto file = net->open("1.msg", access, Links::not_followed, Blocking::never);
    EXPECT_TRUE(file.ok());
    return file.ok() ? std::move(file.value()) : nullptr;
  }

  std::unique_ptr<HostFile> look() {
    auto file = net->look_at("1.msg", Links::not_followed);
    EXPECT_TRUE(file.ok());
    return file.ok() ? std::move(file.value()) : nullptr;
  }

  std::unique_ptr<MemoryFileSystem> disk;
  std::unique_ptr<HostDirectory> root;
  std::unique_ptr<HostDirectory> net;
};

// Only other programs' locks are told of: the program holds none on a file
// it only looks at, and its own files' locks are not in the way of a look.
TEST(MemoryFileSystem, ALookTellsOnlyOtherProgramsLocks) {
  const struct {
    const char* what;
    std::optional<LockKind> own;      // the program's own lock, through an open file
    std::optional<LockKind> another;  // another program's
    bool hidden = false;              // no lock table to read
    std::optional<LockKind> told;     // what the look tells of, if it tells
  } cases[] = {
      {"none", std::nullopt, std::nullopt, false, std::nullopt},
      {"the program's own shared lock", LockKind::shared, std::nullopt, false, std::nullopt},
      {"the program's own exclusive lock", LockKind::exclusive, std::nullopt, false, std::nullopt},
      {"another's shared lock", std::nullopt, LockKind::shared, false, LockKind::shared},
      {"another's exclusive lock", std::nullopt, LockKind::exclusive, false, LockKind::exclusive},
      {"another's lock that no table shows", std::nullopt, LockKind::exclusive, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetDirectory fresh;
    std::unique_ptr<HostFile> own;
    if (c.own) {
      own = fresh.open(*c.own == LockKind::shared ? Access::read : Access::read_write);
      ASSERT_TRUE(own->lock(*c.own).ok());
    }
    if (c.another) fresh.disk->lock_by_another("/net/1.msg", *c.another);
    if (c.hidden) fresh.disk->hide_locks();
    auto facts = fresh.look()->describe();
    ASSERT_TRUE(facts.ok());
    ASSERT_EQ(facts.value().others_lock.has_value(), !c.hidden);
    if (!c.hidden) {
      EXPECT_EQ(facts.value().others_lock->held, c.told);
    }
  }
}

// What a look tells an open would meet is what the open meets.
TEST(MemoryFileSystem, ALookTellsWhatAnOpenWouldMeet) {
  const struct {
    const char* what;
    void (*set_up)(MemoryFileSystem&);
    std::optional<HostFailure> reading;
    std::optional<HostFailure> writing;
  } cases[] = {
      {"nothing in the way", [](MemoryFileSystem&) {}, std::nullopt, std::nullopt},
      {"no writing for the user", [](MemoryFileSystem& d) { d.deny_writing("/net/1.msg"); },
       std::nullopt, HostFailure::access_denied},
      {"no opening for the user", [](MemoryFileSystem& d) { d.deny_opening("/net/1.msg"); },
       HostFailure::access_denied, HostFailure::access_denied},
      {"an immutable file", [](MemoryFileSystem& d) { d.set_immutable("/net/1.msg"); },
       std::nullopt, HostFailure::access_denied},
      {"a read-only medium", [](MemoryFileSystem& d) { d.set_read_only_medium("/net"); },
       std::nullopt, HostFailure::write_protected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetDirectory fresh;
    c.set_up(*fresh.disk);
    auto facts = fresh.look()->describe();
    ASSERT_TRUE(facts.ok());
    for (const auto& [answer, access, expected] :
         {std::tuple{facts.value().reading, Access::read, c.reading},
          std::tuple{facts.value().writing, Access::write, c.writing}}) {
      auto opened = fresh.net->open("1.msg", access, Links::not_followed, Blocking::never);
      EXPECT_EQ(answer.allowed, !expected.has_value());
      EXPECT_EQ(opened.ok(), !expected.has_value());
      if (expected && !opened.ok()) {
        EXPECT_EQ(answer.failure, *expected);
        EXPECT_EQ(opened.error().failure, *expected);
      }
    }
  }
}

// A lock goes with its file, closed or destroyed, and with nothing else.
TEST(MemoryFileSystem, ALockEndsWithItsFile) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "destroyed");
    NetDirectory fresh;
    auto first = fresh.open(Access::read_write);
    ASSERT_TRUE(first->lock(LockKind::exclusive).ok());
    auto second = fresh.open(Access::read_write);
    auto refused = second->lock(LockKind::exclusive);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().failure, HostFailure::sharing_violation);
    if (closed) {
      ASSERT_TRUE(first->close().ok());
    } else {
      first.reset();
    }
    EXPECT_TRUE(second->lock(LockKind::exclusive).ok());
  }
}

// A file removed while open is still read and written, as on Linux, and
// outlives the directory it was opened in and the file system itself.
TEST(MemoryFileSystem, AFileHoldsItsEntryAfterItsNameGoes) {
  NetDirectory d;
  auto file = d.open(Access::read_write);
  ASSERT_TRUE(d.net->remove("1.msg").ok());
  d.disk->add_file("/net/1.msg", "another");
  ASSERT_TRUE(file->write_at(179, "X").ok());
  EXPECT_EQ(d.disk->file("/net/1.msg"), "another");
  d.net.reset();
  d.root.reset();
  d.disk.reset();
  ASSERT_TRUE(file->write_at(0, "Y").ok());
  char bytes[180] = {};
  auto read = file->read(0, bytes);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.value(), sizeof bytes);
  EXPECT_EQ(bytes[0], 'Y');
  EXPECT_EQ(bytes[179], 'X');
  EXPECT_TRUE(file->close().ok());
}

// Removing through a file takes the entry it is open on, never another
// put under its name since.
TEST(MemoryFileSystem, ARemovalThroughAFileSparesAnEntryPutUnderItsName) {
  NetDirectory d;
  auto looked = d.look();
  d.disk->move_tree("/net/1.msg", "/net/old");
  d.disk->add_file("/net/1.msg", "another");
  auto refused = d.net->remove("1.msg", *looked);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().failure, HostFailure::file_not_found);
  EXPECT_EQ(d.disk->file("/net/1.msg"), "another");

  d.disk->remove_tree("/net/1.msg");
  d.disk->move_tree("/net/old", "/net/1.msg");
  EXPECT_TRUE(d.net->remove("1.msg", *looked).ok());
  EXPECT_FALSE(d.disk->exists("/net/1.msg"));
}

// The memory host tells of the lock that is in the way, whosever it is: the
// program's own shared lock refuses its exclusive one as a shared lock.
TEST(MemoryFileSystem, LockInTheWayIsToldByItsOwnKind) {
  const struct {
    const char* what;
    std::optional<LockKind> another;  // another program's lock, if any
    LockKind first;                   // the program's own lock taken first, if no other's
    LockKind second;
    LockKind told;
  } cases[] = {
      {"own shared, then exclusive", std::nullopt, LockKind::shared, LockKind::exclusive,
       LockKind::shared},
      {"own exclusive, then shared", std::nullopt, LockKind::exclusive, LockKind::shared,
       LockKind::exclusive},
      {"another's shared, then exclusive", LockKind::shared, LockKind::shared, LockKind::exclusive,
       LockKind::shared},
      {"another's exclusive, then shared", LockKind::exclusive, LockKind::shared, LockKind::shared,
       LockKind::exclusive},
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
    EXPECT_EQ(refused.error().lock_in_the_way, c.told);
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
