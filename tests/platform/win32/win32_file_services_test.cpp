// The Windows host over real temporary trees, with a second Windows process
// holding files the way another program would.
#include "dos/dos_files.h"
#include "dos/drive_table.h"
#include "machine.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"
#include "support/win32/win32_share_holder_process.h"
#include "support/win32/win32_temp_tree.h"

namespace zandrel {
namespace {

// The DOS rules over the Windows host of `settings`, as the program puts
// them together.
std::unique_ptr<FileServices> make_win32_files(const HostSettings& settings) {
  return make_real_files(settings);
}

using testing::ShareHolder;
using testing::Win32TempTree;

// The host with drive C: mapped onto the tree and working in `directory`.
HostSettings settings_for(const Win32TempTree& tree, const std::wstring& directory = L"") {
  HostSettings settings;
  settings.set("ZANDREL_DRIVE_C", win32::utf8_from_wide(tree.path().wstring()));
  settings.working_directory = win32::utf8_from_wide(
      directory.empty() ? tree.path().wstring() : (tree / directory).wstring());
  return settings;
}

// Gives the failure of an open, or nullopt when it succeeded (the file is
// closed again).
std::optional<HostFailure> open_failure(FileServices& host, const std::string& full_path,
                                        Access access, OpenKind kind = OpenKind::message) {
  auto opened = host.open(full_path, access, kind);
  if (!opened.ok()) return opened.error().failure;
  EXPECT_TRUE(opened.value()->close().ok());
  return std::nullopt;
}

// The cause the host gives for refusing an open, or nullopt when it opened.
std::optional<HostCause> open_refusal_cause(FileServices& host, const std::string& full_path,
                                            Access access) {
  auto opened = host.open(full_path, access, OpenKind::message);
  if (!opened.ok()) return opened.error().cause;
  EXPECT_TRUE(opened.value()->close().ok());
  return std::nullopt;
}

bool every_name(std::string_view) { return true; }

std::string describe(std::optional<HostFailure> failure) {
  return failure ? "failure " + std::to_string(static_cast<int>(*failure)) : "opened";
}

class Win32FileServicesTest : public ::testing::Test {
 protected:
  Win32TempTree tree;
};

// A working folder named like a device is that folder, not the device
// GetFullPathNameW would make of it.
TEST_F(Win32FileServicesTest, AWorkingFolderNamedLikeADeviceIsAFolder) {
  for (const wchar_t* name : {L"AUX", L"NUL", L"CON", L"COM1", L"LPT1", L"NUL.DOG"}) {
    SCOPED_TRACE(win32::utf8_from_wide(name));
    const std::wstring folder = (tree.path() / name).wstring();
    if (!::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) {
      GTEST_SKIP() << "the host makes no folder named like a device";
    }
    HostSettings settings;
    settings.set("ZANDREL_DRIVE_C", win32::utf8_from_wide(tree.path().wstring()));
    settings.working_directory = win32::utf8_from_wide(folder);
    Win32Paths paths;
    const DriveTable drives = plan_drives(settings, paths);
    ASSERT_TRUE(drives.working_directory.has_value());
    EXPECT_EQ(drives.current_drive, 'C');
    EXPECT_EQ(drives.current_directory, "\\" + win32::utf8_from_wide(name));
    // Gone before the tree goes: only the long form removes it, where a
    // plain path would open the device (the console waits for a key).
    ::RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
  }
}

TEST_F(Win32FileServicesTest, NamesAreLookedUpByTheProgramsOwnRules) {
  tree.write(L"net\\17.msg", "seventeen");
  tree.write(L"net\\LongFileName.msg", "long");
  // Windows answers a short name such as LONGFI~1.MSG for a long one; a
  // DOS name must never find a file through it.
  std::wstring short_name(MAX_PATH, L'\0');
  short_name.resize(::GetShortPathNameW((tree / L"net\\LongFileName.msg").c_str(),
                                        short_name.data(), MAX_PATH));
  const std::string short_leaf =
      win32::oem_for_display(short_name.substr(short_name.find_last_of(L'\\') + 1));
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  const struct {
    std::string full_path;
    std::optional<HostFailure> expected;
  } cases[] = {
      {"C:\\NET\\17.MSG", std::nullopt},
      {"c:\\net\\17.msg", std::nullopt},
      {"C:/NET//17.MSG", std::nullopt},
      {"C:\\NET\\18.MSG", HostFailure::file_not_found},
      {"C:\\MAIL\\17.MSG", HostFailure::path_not_found},
      {"C:\\NET\\17.MSG\\1.MSG", HostFailure::path_not_found},
      {"Q:\\17.MSG", HostFailure::unknown_unit},
      {"C:\\NET", HostFailure::access_denied},
      {"C:\\NET\\NUL.MSG", HostFailure::access_denied},  // a device, not a message
      {"C:\\NUL\\17.MSG", HostFailure::path_not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full_path);
    EXPECT_EQ(describe(open_failure(host, c.full_path, Access::read)), describe(c.expected));
  }
  if (short_leaf != "LongFileName.msg") {
    SCOPED_TRACE(short_leaf);
    EXPECT_EQ(open_failure(host, "C:\\NET\\" + short_leaf, Access::read),
              HostFailure::file_not_found);
  }
  EXPECT_EQ(host.host_path("C:\\NET\\17.MSG").substr(host.host_path("C:\\NET\\").size()),
            "\\17.msg");
}

TEST_F(Win32FileServicesTest, BytesFrom0x80AreOemCharactersComparedExactly) {
  // Code page 437 and its relatives have e-acute at 0x82 and E-acute at 0x90.
  const std::wstring lower = win32::wide_from_oem("\x82");
  const std::wstring upper = win32::wide_from_oem("\x90");
  std::wstring folded = lower;
  ::CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  if (folded != upper) GTEST_SKIP() << "the OEM code page has no case pair at 0x82 and 0x90";
  tree.write(lower + L"1.MSG", "accented");
  tree.write(L"\u4E2D2.MSG", "no OEM spelling");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;

  EXPECT_EQ(open_failure(host, "C:\\\x82" "1.MSG", Access::read), std::nullopt);
  // Windows itself would take E-acute for e-acute; DOS does not.
  EXPECT_EQ(open_failure(host, "C:\\\x90" "1.MSG", Access::read), HostFailure::file_not_found);
  auto listed = host.list_directory("C:\\", every_name);
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> names;
  for (const DirEntry& entry : listed.value()) names.push_back(entry.name);
  // A name the code page cannot spell comes with '?' in its place, which no
  // DOS name holds: the listing leaves it out, and says so.
  EXPECT_EQ(names, (std::vector<std::string>{"\x82" "1.MSG", "?2.MSG"}));
}

TEST_F(Win32FileServicesTest, ListingShowsWhatDirShows) {
  tree.write(L"net\\17.msg", std::string(200, 'a'));
  tree.write(L"net\\hidden.msg", "h");
  tree.add_attributes(L"net\\hidden.msg", FILE_ATTRIBUTE_HIDDEN);
  tree.make_directory(L"net\\Sub");
  tree.write(L"net\\left-out.msg", "not wanted");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto listed = host.list_directory("C:\\NET\\", [](std::string_view name) {
    return name != "left-out.msg";
  });
  ASSERT_TRUE(listed.ok());
  // The host tells what it hides; the listing leaves it out.
  std::map<std::string, DirEntry> by_name;
  for (const DirEntry& entry : listed.value()) by_name[entry.name] = entry;
  ASSERT_EQ(by_name.size(), 3U);
  EXPECT_TRUE(by_name["hidden.msg"].hidden);
  EXPECT_FALSE(by_name["17.msg"].hidden);
  const DirEntry& file = by_name["17.msg"];
  const DirEntry& sub = by_name["Sub"];
  EXPECT_EQ(file.name, "17.msg");
  EXPECT_FALSE(file.directory);
  EXPECT_EQ(file.size, 200U);
  EXPECT_GT(file.modified, 946684800);  // after 2000
  EXPECT_EQ(sub.name, "Sub");
  EXPECT_TRUE(sub.directory);
  // A hidden file is still there to be opened by name.
  EXPECT_EQ(open_failure(host, "C:\\NET\\HIDDEN.MSG", Access::read), std::nullopt);
  EXPECT_EQ(host.list_directory("C:\\NONE\\", every_name).error().failure, HostFailure::path_not_found);
}

TEST_F(Win32FileServicesTest, ReadOnlyAttributeRefusesWritingAlsoToAnAdministrator) {
  tree.write(L"1.msg", testing::patterned(200));
  tree.add_attributes(L"1.msg", FILE_ATTRIBUTE_READONLY);
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  EXPECT_EQ(open_failure(host, "C:\\1.MSG", Access::read_write), HostFailure::access_denied);
  EXPECT_EQ(open_failure(host, "C:\\1.MSG", Access::write), HostFailure::access_denied);
  EXPECT_EQ(open_failure(host, "C:\\1.MSG", Access::read), std::nullopt);
  EXPECT_EQ(open_refusal_cause(host, "C:\\1.MSG", Access::read_write), HostCause::read_only_file);
}

TEST_F(Win32FileServicesTest, AnotherProgramsShareModeOrLockIsASharingFailure) {
  tree.write(L"1.msg", testing::patterned(200));
  const std::optional<HostFailure> opened;
  const auto sharing = HostFailure::sharing_violation;
  const struct {
    std::wstring mode;
    std::optional<HostFailure> read, read_write, write;
    HostCause cause;  // of the refusal of reading and writing
  } cases[] = {
      {L"deny-all", sharing, sharing, sharing, HostCause::share_mode},
      // Reading is granted, so the flagging falls back to it and the write
      // is refused, as under a shared lock on Linux.
      {L"deny-write", opened, sharing, sharing, HostCause::deny_write},
      {L"lock-exclusive", sharing, sharing, sharing, HostCause::locked_exclusive},
      {L"lock-shared", opened, sharing, sharing, HostCause::locked_shared},
  };
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode.begin(), c.mode.end()));
    ShareHolder holder(c.mode, tree / L"1.msg");
    ASSERT_TRUE(holder.holds()) << holder.answer();
    EXPECT_EQ(describe(open_failure(host, "C:\\1.MSG", Access::read)), describe(c.read));
    EXPECT_EQ(describe(open_failure(host, "C:\\1.MSG", Access::read_write)),
              describe(c.read_write));
    EXPECT_EQ(describe(open_failure(host, "C:\\1.MSG", Access::write)), describe(c.write));
    // A hold is told as what it is: a share mode or a lock, and whether it
    // still lets the file be read.
    EXPECT_EQ(open_refusal_cause(host, "C:\\1.MSG", Access::read_write), c.cause);
  }
  EXPECT_EQ(open_failure(host, "C:\\1.MSG", Access::read_write), std::nullopt);
}

// A look at a message file that another program holds meets the hold as
// the open does, or says that it cannot tell: it foretells no other
// refusal and no open that is refused. A program that shares the file with
// no one holds it open, and the look says so as the open does, whatever it
// could read of the locks. (An exclusive lock, which only Windows tells a
// reader and wine does not, is the whole runs' row.)
TEST_F(Win32FileServicesTest, ALookMeetsAnotherProgramsHoldAsTheOpenDoes) {
  tree.write(L"1.msg", testing::patterned(200));
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  for (const wchar_t* mode : {L"deny-all", L"deny-write", L"lock-shared"}) {
    SCOPED_TRACE(win32::utf8_from_wide(mode));
    ShareHolder holder(mode, tree / L"1.msg");
    ASSERT_TRUE(holder.holds()) << holder.answer();
    for (Access access : {Access::read, Access::read_write, Access::write}) {
      SCOPED_TRACE(static_cast<int>(access));
      auto opened = host.open("C:\\1.MSG", access, OpenKind::message, Intent::act);
      if (opened.ok()) opened.value().reset();  // its own lock is not in the look's way
      auto looked = host.open("C:\\1.MSG", access, OpenKind::message, Intent::look);
      if (!looked.ok()) {
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(looked.error().failure, opened.error().failure);
        EXPECT_EQ(looked.error().cause, opened.error().cause);
      } else if (!opened.ok()) {
        EXPECT_NE(looked.value()->untold(), "");
      }
      if (std::wstring_view(mode) == L"deny-all") {
        ASSERT_FALSE(looked.ok());
        EXPECT_EQ(looked.error().cause, HostCause::share_mode);
      }
    }
  }
}

// A DIRFILE that another program holds open, sharing it with no one, is in
// use: the run leaves it as it is, and a look finds it in use as well.
TEST_F(Win32FileServicesTest, ADirfileHeldWithNoSharingIsInUseToALookAsToTheRun) {
  tree.write(L"DIRFILE", "another program's");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  {
    ShareHolder holder(L"deny-all", tree / L"DIRFILE");
    ASSERT_TRUE(holder.holds()) << holder.answer();
    auto looked = host.replace_file("C:\\DIRFILE", "new", Intent::look);
    auto made = host.replace_file("C:\\DIRFILE", "new", Intent::act);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().failure, HostFailure::sharing_violation);
    ASSERT_FALSE(looked.ok());
    EXPECT_EQ(looked.error().failure, made.error().failure);
    EXPECT_EQ(looked.error().cause, made.error().cause);
  }
  EXPECT_EQ(tree.read(L"DIRFILE"), "another program's");
}

TEST_F(Win32FileServicesTest, MessagesAreOpenedInTheDirectoryThatWasListed) {
  tree.write(L"net\\1.msg", "listed");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  ASSERT_TRUE(host.list_directory("C:\\NET\\", every_name).ok());
  // Another program puts a different directory under the listed name.
  ASSERT_TRUE(::MoveFileExW((tree / L"net").c_str(), (tree / L"old").c_str(), 0));
  tree.write(L"net\\1.msg", "slipped in");
  auto opened = host.open("C:\\NET\\1.MSG", Access::read, OpenKind::message);
  ASSERT_TRUE(opened.ok());
  char buffer[16];
  auto got = opened.value()->read(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, got.value()), "listed");
  ASSERT_TRUE(opened.value()->close().ok());
  // So is a text file there: every name is opened through the handle on
  // its directory.
  opened = host.open("C:\\NET\\1.MSG", Access::read, OpenKind::text);
  ASSERT_TRUE(opened.ok());
  got = opened.value()->read(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, got.value()), "listed");
  ASSERT_TRUE(opened.value()->close().ok());
}

TEST_F(Win32FileServicesTest, AnOpenFileIsLockedAgainstOtherProgramsUntilClosed) {
  tree.write(L"1.msg", testing::patterned(200));
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto writing = host.open("C:\\1.MSG", Access::read_write, OpenKind::message);
  ASSERT_TRUE(writing.ok());
  EXPECT_FALSE(ShareHolder(L"lock-shared", tree / L"1.msg").holds());
  ASSERT_TRUE(writing.value()->close().ok());
  auto reading = host.open("C:\\1.MSG", Access::read, OpenKind::message);
  ASSERT_TRUE(reading.ok());
  {
    ShareHolder holder(L"lock-shared", tree / L"1.msg");
    EXPECT_TRUE(holder.holds()) << holder.answer();
  }
  EXPECT_FALSE(ShareHolder(L"lock-exclusive", tree / L"1.msg").holds());
  ASSERT_TRUE(reading.value()->close().ok());
  {
    ShareHolder holder(L"lock-exclusive", tree / L"1.msg");
    EXPECT_TRUE(holder.holds()) << holder.answer();
  }
}

TEST_F(Win32FileServicesTest, WritesLandAtTheSeekPositionAndNowhereElse) {
  const std::string before = testing::patterned(200);
  tree.write(L"1.msg", before);
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto opened = host.open("C:\\1.MSG", Access::read_write, OpenKind::message);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(opened.value()->seek(179).ok());
  auto put = opened.value()->write("X");
  ASSERT_TRUE(put.ok());
  EXPECT_EQ(put.value(), 1U);
  ASSERT_TRUE(opened.value()->close().ok());
  std::string expected = before;
  expected[179] = 'X';
  EXPECT_EQ(tree.read(L"1.msg"), expected);

  auto reading = host.open("C:\\1.MSG", Access::read, OpenKind::message);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(reading.value()->write("Y").error().failure, HostFailure::access_denied);
  ASSERT_TRUE(reading.value()->close().ok());
  EXPECT_EQ(tree.read(L"1.msg"), expected);
}

TEST_F(Win32FileServicesTest, ReplaceFileSwapsTheWholeFileUnderItsHostName) {
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto first = host.replace_file("C:\\DIRFILE", "first");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first.value().file->close().ok());
  EXPECT_EQ(tree.names(), std::vector<std::wstring>{L"DIRFILE"});
  EXPECT_EQ(tree.read(L"DIRFILE"), "first");

  Win32TempTree other;
  other.write(L"dirfile", "an older and longer listing");
  auto second_owned = make_win32_files(settings_for(other));
  FileServices& second = *second_owned;
  auto replaced = second.replace_file("C:\\DIRFILE", "new");
  ASSERT_TRUE(replaced.ok());
  ASSERT_TRUE(replaced.value().file->close().ok());
  // The file of that name is replaced, whatever its case; nothing else is
  // left behind.
  EXPECT_EQ(other.names(), std::vector<std::wstring>{L"dirfile"});
  EXPECT_EQ(other.read(L"dirfile"), "new");
  auto opened = second.open("C:\\DIRFILE", Access::read, OpenKind::text);
  ASSERT_TRUE(opened.ok());
  char buffer[16];
  auto got = opened.value()->read(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, got.value()), "new");
  ASSERT_TRUE(opened.value()->close().ok());
  EXPECT_EQ(second.replace_file("C:\\NONE\\DIRFILE", "x").error().failure,
            HostFailure::path_not_found);
}

// The host reports a directory it was asked for and did not find as the
// entry missing; the DOS rules above make that a path not found.
TEST_F(Win32FileServicesTest, MissingDirectoryIsReportedAsTheEntryMissing) {
  tree.write(L"file", "not a directory");
  Win32FileSystem host(tree.path().string());
  auto working = host.open_working_directory();
  ASSERT_TRUE(working.ok());
  const struct {
    const char* what;
    HostResult<std::unique_ptr<HostDirectory>> opened;
    HostFailure failure;
  } cases[] = {
      {"a directory that is not there", working.value()->open_directory("gone"),
       HostFailure::file_not_found},
      {"a file where the directory should be", working.value()->open_directory("file"),
       HostFailure::path_not_found},
      {"a root that is not there", host.open_root((tree.path() / "gone").string()),
       HostFailure::file_not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.opened.ok());
    EXPECT_EQ(c.opened.error().failure, c.failure);
  }
}

// DIRFILE is the run's own: a read-only one left by an earlier run is
// replaced, its attribute cleared for the removal; one whose removal fails
// stays read-only, as it was.
TEST_F(Win32FileServicesTest, ReadOnlyDirfileIsRemovedOrKeepsItsAttribute) {
  const auto read_only = [&] {
    const DWORD attributes = ::GetFileAttributesW((tree / L"dirfile").c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  };
  tree.write(L"dirfile", "an earlier run's listing");
  tree.add_attributes(L"dirfile", FILE_ATTRIBUTE_READONLY);
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  {
    ShareHolder holder(L"deny-write", tree / L"dirfile");
    ASSERT_TRUE(holder.holds()) << holder.answer();
    auto refused = host.remove("C:\\DIRFILE");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().failure, HostFailure::sharing_violation);
    EXPECT_TRUE(read_only());
    EXPECT_EQ(tree.read(L"dirfile"), "an earlier run's listing");
  }
  auto written = host.replace_file("C:\\DIRFILE", "this run's listing");
  ASSERT_TRUE(written.ok()) << static_cast<int>(written.error().failure);
  EXPECT_TRUE(written.value().file->close().ok());
  EXPECT_EQ(tree.read(L"dirfile"), "this run's listing");
  EXPECT_FALSE(read_only());
}

TEST_F(Win32FileServicesTest, RemoveDeletesTheFileAndTheLookupForgetsIt) {
  tree.write(L"dirfile", "listing");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  EXPECT_EQ(open_failure(host, "C:\\DIRFILE", Access::read, OpenKind::text), std::nullopt);
  ASSERT_TRUE(host.remove("C:\\DIRFILE").ok());
  EXPECT_TRUE(tree.names().empty());
  EXPECT_EQ(open_failure(host, "C:\\DIRFILE", Access::read, OpenKind::text),
            HostFailure::file_not_found);
  EXPECT_EQ(host.remove("C:\\DIRFILE").error().failure, HostFailure::file_not_found);
}

// The run's own DIRFILE, removed as the file it wrote, is still refused
// while another program holds it open, also when that program lets it be
// deleted: removing it then would take it from under that program.
TEST_F(Win32FileServicesTest, RemovingTheRunsOwnFileLeavesItToAProgramThatHoldsIt) {
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto written = host.replace_file("C:\\DIRFILE", "this run's listing");
  ASSERT_TRUE(written.ok());
  std::unique_ptr<DosFile> own = std::move(written.value().file);
  ASSERT_TRUE(own->close().ok());
  {
    ShareHolder holder(L"share-delete", tree / L"DIRFILE");
    ASSERT_TRUE(holder.holds()) << holder.answer();
    auto removed = own->remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().failure, HostFailure::sharing_violation);
  }
  EXPECT_EQ(tree.read(L"DIRFILE"), "this run's listing");
  ASSERT_TRUE(own->remove().ok());
  EXPECT_TRUE(tree.names().empty());
}

TEST_F(Win32FileServicesTest, DeviceNamesAreDevicesInEveryDirectory) {
  tree.make_directory(L"net");
  auto host_owned = make_win32_files(settings_for(tree));
  FileServices& host = *host_owned;
  auto opened = host.open("C:\\NET\\nul.txt", Access::read, OpenKind::text);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value()->facts().kind, EntryKind::character_device);
  char buffer[4];
  auto got = opened.value()->read(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), 0U);
  ASSERT_TRUE(opened.value()->close().ok());
  EXPECT_EQ(host.remove("C:\\NET\\NUL").error().failure, HostFailure::access_denied);
  EXPECT_TRUE(tree.names(L"net").empty());
}

TEST_F(Win32FileServicesTest, DriveVariableMapsALetterOntoADirectory) {
  tree.make_directory(L"Cfg");
  HostSettings settings = settings_for(tree, L"Cfg");
  settings.set("ZANDREL_DRIVE_M", win32::utf8_from_wide((tree / L"missing").wstring()));
  settings.set("ZANDREL_DRIVE_R", "relative");
  auto host_owned = make_win32_files(settings);
  FileServices& host = *host_owned;
  EXPECT_EQ(host.current_drive(), 'C');
  EXPECT_EQ(host.current_directory('C'), std::optional<std::string>("\\Cfg"));
  EXPECT_EQ(host.current_directory('M'), std::nullopt);
  EXPECT_EQ(host.current_directory('R'), std::nullopt);
  EXPECT_EQ(open_failure(host, "M:\\1.MSG", Access::read), HostFailure::unknown_unit);
  auto free = host.free_bytes('C');
  ASSERT_TRUE(free.ok());
  EXPECT_GT(free.value(), 0U);
  EXPECT_EQ(host.free_bytes('M').error().failure, HostFailure::unknown_unit);
}

TEST(Win32Paths, ThePathBelowARootIsComparedAsWindowsComparesNames) {
  const std::string fido = "\\\\?\\D:\\fido";
  const std::string drive = "\\\\?\\D:\\";
  const struct {
    std::string root;
    std::string path;
    std::optional<std::vector<std::string>> names;  // nullopt: the root does not hold it
    Spelling spelling;
  } cases[] = {
      {fido, "\\\\?\\D:\\fido\\cfg", std::vector<std::string>{"cfg"}, Spelling::dos},
      {fido, "\\\\?\\d:\\FIDO", std::vector<std::string>{}, Spelling::dos},
      {fido, "\\\\?\\D:\\fidonet\\cfg", std::nullopt, Spelling::dos},
      {drive, "\\\\?\\D:\\fidonet\\cfg", std::vector<std::string>{"fidonet", "cfg"},
       Spelling::dos},
      {drive, "\\\\?\\E:\\mail", std::nullopt, Spelling::dos},
      {drive, win32::utf8_from_wide(L"\\\\?\\D:\\\u4E2D"), std::vector<std::string>{},
       Spelling::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto below = Win32Paths().below(c.root, c.path);
    ASSERT_EQ(below.has_value(), c.names.has_value());
    if (!below) continue;
    EXPECT_EQ(below->names, *c.names);
    EXPECT_EQ(below->spelling, c.spelling);
  }
}

}  // namespace
}  // namespace zandrel
