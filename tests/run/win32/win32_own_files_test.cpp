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

// A DIRFILE another program holds open, letting it be deleted or sharing
// it with no one: the run leaves it alone, as it leaves every DIRFILE in
// use, and reads its own listing from what it was to write; the dry run
// foretells the same end, and neither says more of DIRFILE.
TEST(Win32OwnFiles, ADirfileHeldByAnotherProgramIsLeftAlone) {
  for (const wchar_t* mode : {L"share-delete", L"deny-all"}) {
    SCOPED_TRACE(std::filesystem::path(mode).string());
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG"});
    tree.write("DIRFILE", "another program's\r\n");
    std::optional<ShareHolder> holder;
    holder.emplace(mode, tree / "DIRFILE");
    ASSERT_TRUE(holder->holds()) << holder->answer();
    const RunOutcome dry = run_zandrel(options_in(tree, {"--dry-run"}));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err.find("DIRFILE"), std::string::npos) << dry.err;
    const RunOutcome run = run_in(tree);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, flagged_report("2.MSG"));
    EXPECT_EQ(run.err, "");
    holder.reset();
    EXPECT_EQ(tree.read("DIRFILE"), "another program's\r\n");
    for (const char* name : {"net/1.MSG", "net/2.MSG"}) EXPECT_EQ(tree.read(name)[179], 'X') << name;
  }
}

// The Unix path wine gives `path`, or empty outside wine.
std::string unix_path_of(const std::wstring& path) {
  using UnixName = char* (*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(path.c_str());
  if (name == nullptr) return {};
  std::string unix(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
}

// A Unix symbolic link at `link` to `target`, made by the Unix ln that
// wine starts as any program; gives why not, or nothing.
std::string make_unix_link(const std::wstring& link, const std::wstring& target) {
  const std::string from = unix_path_of(link);
  const std::string to = unix_path_of(target);
  if (from.empty() || to.empty()) return "only wine shows a Unix symbolic link as a plain file";
  std::wstring command = L"ln -s \"" + std::filesystem::path(to).wstring() + L"\" \"" +
                         std::filesystem::path(from).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return "wine could not start the Unix ln here";
  }
  ::WaitForSingleObject(process.hProcess, 10000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Wine may give back a Unix program's handle before the program is done.
  for (int tries = 0; tries < 100; ++tries) {
    if (::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return "";
    ::Sleep(50);
  }
  return "ln made no link";
}

// Under wine a Unix symbolic link shows as a plain file, and what is done
// through it is done to its target. A message that is one is refused as a
// link is on Linux, by the run and the dry run alike; a DIRFILE that is one
// is not removed, which would remove its target: it is the DIRFILE already
// there that cannot be removed, and the run cannot write its listing.
TEST(Win32OwnFiles, AUnixLinkShownAsAPlainFileIsNeitherWrittenThroughNorRemoved) {
  {
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    tree.write("out/target", patterned_bytes(500));
    const std::string why = make_unix_link(host(tree, "net/2.MSG"), host(tree, "out/target"));
    if (!why.empty()) GTEST_SKIP() << why;
    const RunOutcome dry = run_zandrel(options_in(tree, {"--dry-run"}));
    EXPECT_EQ(dry.status, 75) << dry.err;
    const RunOutcome run = run_in(tree);
    EXPECT_EQ(run.status, 75) << run.err;
    EXPECT_NE(run.err.find("C:\\NET\\2.MSG"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a symbolic link, not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(tree.read("out/target"), patterned_bytes(500));
  }
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  tree.write("out/listing", "another program's\r\n");
  const std::string why = make_unix_link(host(tree, "DIRFILE"), host(tree, "out/listing"));
  if (!why.empty()) GTEST_SKIP() << why;
  const RunOutcome run = run_in(tree);
  EXPECT_EQ(run.status, 53) << run.err;
  EXPECT_NE(run.err.find("DIRFILE could not be written: the DIRFILE already there cannot be "
                         "removed: a symbolic link"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(tree.read("out/listing"), "another program's\r\n");
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
}

// A dry run beside a program that holds a message file: it ends as a run
// would, refused for the reason the run is refused for, and the file is not
// written, its time not changed.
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
    {"LockedExclusivelyOnTheByteItWrites", L"lock-byte-179", 0, 70},
};

// The last line of a diagnostic: the failure a run ended on.
std::string last_line(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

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
  if (c.holder == std::optional<std::wstring>(L"lock-byte-179") && reads_see_locks) {
    GTEST_SKIP() << "Windows refuses the read of the locked byte, so the dry run foretells the "
                    "lock as the row of a whole file locked exclusively shows";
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
  const RunOutcome run = run_zandrel(options_in(tree));
  EXPECT_EQ(run.status, c.run_status) << run.err;
  if (c.status != 0) {
    EXPECT_EQ(dry.out, report_before_flagging("2.MSG") + "C:\\NET\\1.MSG\r\nError: " +
                           std::to_string(c.status) + " \r\n");
    EXPECT_EQ(last_line(dry.err), last_line(run.err));
  } else {
    // Named, and said not to be foretold; the run is refused there.
    EXPECT_EQ(dry.out, report_before_flagging("2.MSG") +
                           "C:\\NET\\1.MSG\r\nC:\\NET\\2.MSG\r\n\r\r\n\n\r\n");
    EXPECT_NE(dry.err.find("not foretold for C:\\NET\\1.MSG, C:\\NET\\2.MSG: whether another "
                           "program holds it open deny-write or locked shared, or has locked a "
                           "part of it"),
              std::string::npos)
        << dry.err;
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
