// Names on Windows as a user reads them: a diagnostic shows the letters of
// the console's code page as letters, and a MAIL line that names a plain
// file is a mail directory that is not there, as on Linux. A name is never
// taken for another: a look-alike the code page spells only by best fit, a
// short name, a device's name is left out and counted, and a file reached
// through another name than its own is not written.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>

#include "support/case_disk.h"
#include "support/faulty_file_services.h"
#include "support/host_names.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(Win32Names, ADiagnosticShowsTheLettersOfTheCodePage) {
  TempTree tree;
  mail_setup(tree, {});
  // e-acute in code page 437 and its relatives.
  const std::string name = "6\x82.MSG";
  tree.write("net/" + name, patterned_bytes(500));
  ASSERT_TRUE(::SetFileAttributesW(host_entry(tree.path(), "net/" + name).c_str(), FILE_ATTRIBUTE_READONLY));
  const RunOutcome outcome = run_in(tree);
  ::SetFileAttributesW(host_entry(tree.path(), "net/" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(outcome.status, 75);
  EXPECT_EQ(outcome.err.rfind("zandrel: Path/File access error: C:\\NET\\" + name + " (", 0), 0u)
      << outcome.err;
}

TEST(Win32Names, AMailDirectoryThatIsAFileIsNoMailDirectory) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.write("net", "a file, not a directory");
  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, no_messages_report());
  EXPECT_NE(outcome.err.find("mail directory C:\\NET\\ is not a directory"), std::string::npos)
      << outcome.err;
}

// The short name Windows gives `path`, or empty where it gives none.
std::wstring short_name_of(const std::filesystem::path& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::wstring full(buffer, length);
  const std::wstring name = full.substr(full.find_last_of(L'\\') + 1);
  return name == path.filename().wstring() ? std::wstring() : name;
}

// `text` in fullwidth letters and digits, which best fit makes plain again.
std::wstring fullwidth(const std::wstring& text) {
  std::wstring wide;
  for (wchar_t c : text) wide += (c > L' ' && c < 0x7F) ? static_cast<wchar_t>(c - L'!' + 0xFF01) : c;
  return wide;
}

void write_wide(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct NameCase {
  const char* what;
  // Makes the entries of net/ beside 1.MSG; gives why not, or nothing.
  std::function<std::string(const std::filesystem::path& net)> setup;
  std::string highest;
  std::string left_out;  // the start of the note on what was not listed
  // Entries afterwards: flagged or as they were.
  std::vector<std::pair<std::wstring, bool>> flagged;
};

const NameCase kNames[] = {
    {"a fullwidth spelling of another file's short name",
     [](const std::filesystem::path& net) {
       write_wide(net / L"important.msgx", patterned_bytes(500));
       const std::wstring short_name = short_name_of(net / L"important.msgx");
       if (short_name.empty()) return std::string("this file system gives no short names");
       write_wide(net / (fullwidth(short_name.substr(0, short_name.find(L'.'))) + L".MSG"),
                  patterned_bytes(500));
       return std::string();
     },
     "1.MSG", "1 entry of the mail directory that ends in .MSG was not listed and not flagged: 1 name DOS cannot hold",
     {{L"1.MSG", true}, {L"important.msgx", false}}},
    {"a hidden file beside its fullwidth twin",
     [](const std::filesystem::path& net) {
       write_wide(net / L"99.MSG", patterned_bytes(500));
       ::SetFileAttributesW((net / L"99.MSG").c_str(), FILE_ATTRIBUTE_HIDDEN);
       write_wide(net / L"\xFF19\xFF19.MSG", patterned_bytes(500));
       return std::string();
     },
     "1.MSG", "2 entries of the mail directory that end in .MSG were not listed and not flagged: 1 name DOS cannot hold",
     {{L"1.MSG", true}, {L"99.MSG", false}, {L"\xFF19\xFF19.MSG", false}}},
    {"fullwidth and superscript digits",
     [](const std::filesystem::path& net) {
       write_wide(net / L"\xFF19\xFF19.MSG", patterned_bytes(500));
       write_wide(net / L"\x00B9\x2070.MSG", patterned_bytes(500));
       return std::string();
     },
     "1.MSG", "2 entries of the mail directory that end in .MSG were not listed and not flagged: 2 names DOS cannot hold",
     {{L"1.MSG", true}, {L"\xFF19\xFF19.MSG", false}, {L"\x00B9\x2070.MSG", false}}},
    {"device names",
     [](const std::filesystem::path& net) {
       for (const wchar_t* name : {L"CON.MSG", L"NUL.MSG", L"AUX.MSG", L"PRN.MSG", L"COM1.MSG", L"LPT1.MSG"}) {
         const std::wstring path = L"\\\\?\\" + (net / name).make_preferred().wstring();
         HANDLE made = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
         if (made == INVALID_HANDLE_VALUE) return std::string("the host makes no file named like a device");
         ::CloseHandle(made);
       }
       return std::string();
     },
     "1.MSG", "6 entries of the mail directory that end in .MSG were not listed and not flagged: 6 device names",
     {{L"1.MSG", true}}},
};

class Win32NameTable : public ::testing::TestWithParam<const NameCase*> {};

TEST_P(Win32NameTable, WhatIsListedFlaggedAndCounted) {
  const NameCase& c = *GetParam();
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  const std::filesystem::path net = std::filesystem::path(tree.path()) / "net";
  if (const std::string why = c.setup(net); !why.empty()) GTEST_SKIP() << why;
  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, flagged_report(c.highest));
  EXPECT_EQ(outcome.err.rfind("zandrel: " + c.left_out, 0), 0U) << outcome.err;
  EXPECT_EQ(outcome.err.find("vanished"), std::string::npos) << outcome.err;
  std::string flagged = patterned_bytes(500);
  flagged[179] = 'X';
  for (const auto& [name, written] : c.flagged) {
    std::ifstream in(net / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, written ? flagged : patterned_bytes(500)) << std::filesystem::path(name).string();
  }
}

INSTANTIATE_TEST_SUITE_P(Names, Win32NameTable, ::testing::ValuesIn(rows_of(kNames)),
                         [](const auto& info) { return case_name(info.param->what); });

// A listed file deleted after the listing whose name is then another file's
// short name: the open by that name reaches the other file, which is not
// the one listed, and nothing is written there.
TEST(Win32Names, AListedFileGoneIsNotFoundThroughAnotherFilesShortName) {
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(HostKind::real);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  disk->write("net/1.MSG", patterned_bytes(500));
  disk->write("net/longname1.msg", patterned_bytes(500));
  const std::filesystem::path net = std::filesystem::path(disk->host_path("net"));
  const std::wstring short_name = short_name_of(net / L"longname1.msg");
  if (short_name.empty()) GTEST_SKIP() << "this file system gives no short names";
  // The short name made a file of its own, listed as a message.
  disk->make_directory("aside");
  disk->rename("net/longname1.msg", "aside/longname1.msg");
  const std::string alias(short_name.begin(), short_name.end());
  disk->write("net/" + alias, patterned_bytes(500));
  disk->rename("aside/longname1.msg", "net/longname1.msg");
  std::string refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  FaultyFileServices watched(disk->files());
  bool acted = false;
  watched.on_call = [&](const std::string& call) {
    if (!acted && call == "open C:\\NET\\" + alias) {
      acted = true;
      disk->remove("net/" + alias);
    }
  };
  const auto outcome = disk->run(watched, refusal);
  if (!outcome) GTEST_SKIP() << refusal;
  ASSERT_TRUE(acted);
  EXPECT_EQ(outcome->status, 0) << outcome->err;
  EXPECT_NE(outcome->err.find("1 of 2 listed message files had vanished"), std::string::npos)
      << outcome->err;
  EXPECT_EQ(disk->read("net/longname1.msg"), patterned_bytes(500));
  EXPECT_EQ(disk->read("net/1.MSG")[179], 'X');
}

// A folder named like a device is a folder as the root a drive setting
// names, and a drive setting may spell its path in the device namespace.
// (Wine starts no program in such a folder: the working folder's own case
// is the host's, tested there.)
TEST(Win32Names, FoldersNamedLikeDevicesAndDeviceSpellingsOfPathsAreDriveRoots) {
  for (const char* name : {"AUX", "NUL", "CON", "COM1", "LPT1", "NUL.DOG"}) {
    SCOPED_TRACE(name);
    TempTree tree;
    if (!::CreateDirectoryW(host_entry(tree.path(), name).c_str(), nullptr)) {
      GTEST_SKIP() << "the host makes no folder named like a device";
    }
    tree.write(std::string(name) + "/NET/2.MSG", patterned_bytes(500));
    tree.write("CONFIG.DOG", "MAIL D:\\NET\\\r\n");
    RunOptions rooted = options_in(tree);
    rooted.environment["ZANDREL_DRIVE_D"] = tree.path() + "\\" + name;
    const RunOutcome on_d = run_zandrel(rooted);
    EXPECT_EQ(on_d.status, 0) << on_d.err;
    EXPECT_EQ(on_d.out, flagged_report("2.MSG"));
  }
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  RunOptions device_spelling = options_in(tree);
  device_spelling.environment["ZANDREL_DRIVE_C"] = "\\\\.\\" + tree.path();
  const RunOutcome outcome = run_zandrel(device_spelling);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
}

}  // namespace
}  // namespace zandrel
