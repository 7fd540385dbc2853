// Whole runs on Windows against a neighbour who moves things between the
// run's steps, and dry runs beside other programs that hold message files:
// the run reads back and deletes only the DIRFILE it wrote, keeps to the
// directory it started in, and a dry run opens nothing for writing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/run_support.h"
#include "support/win32/win32_share_holder_process.h"

namespace zandrel {
namespace {

using namespace testing;

std::wstring host(const TempTree& tree, const char* relative) {
  return std::filesystem::path(tree / relative).make_preferred().wstring();
}

void neighbourhood(const TempTree& tree) {
  tree.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const char* name : {"net/1.MSG", "net/2.MSG"}) tree.write(name, patterned_bytes(500));
  tree.write("other/DIRFILE", "1        MSG       500 12-01-26   9:00a\r\n");
}

// The run holds DIRFILE from its making to its removal, reading it back
// through the handle it wrote it with and removing it through that handle
// too: Windows lets no neighbour put another file in its place meanwhile.
TEST(Win32OwnFiles, OnlyTheDirfileThisRunWroteIsReadAndDeleted) {
  for (const char* moment : {"read C:\\work\\DIRFILE", "remove C:\\work\\DIRFILE"}) {
    SCOPED_TRACE(moment);
    TempTree tree;
    neighbourhood(tree);
    auto expected = snapshot(tree);
    bool moved = false;
    const InProcessOutcome outcome = run_with_neighbour(tree, "work", moment, [&] {
      moved = ::MoveFileExW(host(tree, "other/DIRFILE").c_str(), host(tree, "work/DIRFILE").c_str(),
                            MOVEFILE_REPLACE_EXISTING);
    });
    EXPECT_FALSE(moved) << "another file took the name of the DIRFILE the run held";
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
    EXPECT_EQ(outcome.err, "");
    std::string flagged = patterned_bytes(500);
    flagged[179] = 'X';
    expected["net/1.MSG"] = expected["net/2.MSG"] = flagged;
    EXPECT_TRUE(same_entries(snapshot(tree), expected));
  }
}

// Windows lets no directory be renamed while a handle that does not share
// deletion is open on it: the run holds its working directory from the
// start, and a neighbour cannot move it away.
TEST(Win32OwnFiles, TheWorkingDirectoryCannotBeMovedAwayDuringTheRun) {
  TempTree tree;
  neighbourhood(tree);
  bool moved = true;
  const InProcessOutcome outcome = run_with_neighbour(tree, "work", "replace C:\\work\\DIRFILE", [&] {
    moved = ::MoveFileW(host(tree, "work").c_str(), host(tree, "started").c_str());
  });
  EXPECT_FALSE(moved) << "the working directory was moved away";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
  EXPECT_EQ(tree.read("other/DIRFILE"), "1        MSG       500 12-01-26   9:00a\r\n");
  EXPECT_FALSE(tree.exists("work/DIRFILE"));
}

// The files flagged are those of the directory that was listed, held by
// its handle: moved away with them, or with the directory above it, before
// their turn, they are flagged where they went.
TEST(Win32OwnFiles, TheMailDirectoryMovedDuringTheRunIsStillTheOneListed) {
  const struct {
    const char* what;
    const char* mail;   // the MAIL line's value
    const char* moved;  // what is moved away, below the tree
    const char* to;
    const char* lands;  // where the messages are afterwards
  } cases[] = {
      {"the mail directory moved", "C:\\NET\\", "net", "moved", "moved"},
      {"the directory above it moved", "C:\\SPOOL\\NET\\", "spool", "moved", "moved/net"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.write("work/CONFIG.DOG", std::string("MAIL ") + c.mail + "\r\n");
    const std::string directory = std::string(c.mail) == "C:\\NET\\" ? "net" : "spool/net";
    for (const char* name : {"1.MSG", "2.MSG"}) tree.write(directory + "/" + name, patterned_bytes(500));
    const std::string first = std::string("open ") + c.mail + "1.MSG";
    bool moved = false;
    const InProcessOutcome outcome = run_with_neighbour(tree, "work", first, [&] {
      moved = ::MoveFileW(host(tree, c.moved).c_str(), host(tree, c.to).c_str());
    });
    EXPECT_TRUE(moved);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
    EXPECT_EQ(outcome.err, "");
    for (const char* name : {"1.MSG", "2.MSG"}) {
      EXPECT_EQ(tree.read(std::string(c.lands) + "/" + name)[179], 'X') << name;
    }
  }
}

// A second run in the same working directory while the first holds its
// DIRFILE, which Windows keeps where it is while it is in use: the second
// reads its own listing from what it was to write, and neither run undoes
// the other.
TEST(Win32OwnFiles, ASecondRunWhileTheFirstHoldsItsDirfile) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  std::optional<RunOutcome> second;
  const InProcessOutcome first = run_with_neighbour(tree, "", "read C:\\DIRFILE", [&] {
    second = run_zandrel(options_in(tree));
  });
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, flagged_report("2.MSG"));
  EXPECT_EQ(second->status, 0) << second->err;
  EXPECT_EQ(second->out, flagged_report("2.MSG"));
  EXPECT_EQ(second->err, "");
  EXPECT_FALSE(tree.exists("DIRFILE"));
  for (const char* name : {"net/1.MSG", "net/2.MSG"}) EXPECT_EQ(tree.read(name)[179], 'X') << name;
}

// A dry run beside a program that holds a message file: it ends as a run
// would, and the file is not written, its time not changed.
struct HeldCase {
  const char* name;
  std::optional<std::wstring> holder;
  int status;
  // What a run meets where the dry run cannot tell it: it names the file.
  int run_status = 0;
};

const HeldCase kHeld[] = {
    {"OpenedWithNoSharing", L"deny-all", 70, 70},
    {"LockedExclusively", L"lock-exclusive", 70, 70},
    {"WithTheReadOnlyAttribute", std::nullopt, 75, 75},
    {"OpenedDenyWrite", L"deny-write", 0, 75},
    {"LockedShared", L"lock-shared", 0, 75},
};

class Win32DryRun : public ::testing::TestWithParam<HeldCase> {};

TEST_P(Win32DryRun, ForetellsWithoutWriting) {
  const HeldCase& c = GetParam();
  // Wine grants a read of a range another process has locked, which
  // Windows refuses: that is how a dry run learns of an exclusive lock.
  const bool reads_see_locks =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
  if (c.holder == std::optional<std::wstring>(L"lock-exclusive") && !reads_see_locks) {
    GTEST_SKIP() << "wine does not refuse a read of a locked range";
  }
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  std::optional<ShareHolder> holder;
  if (c.holder) {
    holder.emplace(*c.holder, tree / "net/2.MSG");
    ASSERT_TRUE(holder->holds()) << holder->answer();
  } else {
    ASSERT_TRUE(::SetFileAttributesW(host(tree, "net/2.MSG").c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const auto written = std::filesystem::last_write_time(tree / "net/2.MSG");
  const RunOutcome dry = run_zandrel(options_in(tree, {"--dry-run"}));
  EXPECT_EQ(dry.status, c.status) << dry.err;
  if (c.status != 0) {
    EXPECT_EQ(dry.out, report_before_flagging("2.MSG") + "C:\\NET\\1.MSG\r\nError: " +
                           std::to_string(c.status) + " \r\n");
  } else {
    // Named, and said not to be foretold; the run is refused there.
    EXPECT_EQ(dry.out, report_before_flagging("2.MSG") +
                           "C:\\NET\\1.MSG\r\nC:\\NET\\2.MSG\r\n\r\r\n\n\r\n");
    EXPECT_NE(dry.err.find("not foretold for C:\\NET\\1.MSG, C:\\NET\\2.MSG: whether another "
                           "program holds it open deny-write or locked shared"),
              std::string::npos)
        << dry.err;
    const RunOutcome run = run_zandrel(options_in(tree));
    EXPECT_EQ(run.status, c.run_status) << run.err;
  }
  holder.reset();
  EXPECT_EQ(tree.read("net/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(std::filesystem::last_write_time(tree / "net/2.MSG"), written);
  ::SetFileAttributesW(host(tree, "net/2.MSG").c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Win32OwnFiles, Win32DryRun, ::testing::ValuesIn(kHeld),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrel
