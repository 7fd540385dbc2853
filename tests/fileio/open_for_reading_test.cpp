#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio/channels.h"
#include "support/host_fixture.h"
#include "support/lock_holder.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(OpenForReading, FullPathReachesTheHostFileCaseBlind) {
  TempTree tree;
  tree.write("net/17.msg", "seventeen\r\n");
  auto files = real_files_for(tree);
  CapturingConsole console;
  Channels channels(*files, console);
  channels.open_for_reading("C:\\NET\\17.MSG", 1);
  EXPECT_EQ(channels.read_line(1), "seventeen");
  EXPECT_EQ(files->host_path("C:\\NET\\17.MSG"), tree / "net/17.msg");
}

TEST(OpenForReading, RefusalsGiveTheirNumbers) {
  TempTree tree;
  tree.write("net/17.msg", "x");
  tree.make_directory("net/sub.msg");
  tree.write("locked/a.txt", "x");
  auto files = real_files_for(tree);
  CapturingConsole console;
  Channels channels(*files, console);
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"C:\\NOPE\\17.MSG", 76},
      {"C:\\NET\\17.MSG\\X", 76},  // a file where a directory should be
      {"C:\\NET\\18.MSG", 53},
      {"C:\\NET\\SUB.MSG", 75},
      {"C:\\NET", 75},
      {"C:\\NET\\*.MSG", 64},
      {"C:\\NET\\A;B", 64},
      {"CONS:", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raised_by([&] { channels.open_for_reading(c.name, 1); }), c.number);
    EXPECT_FALSE(channels.is_open(1));
  }
}

TEST(OpenForReading, ExclusiveLockOfAnotherProcessGives70) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL X\r\n");
  auto files = real_files_for(tree);
  CapturingConsole console;
  Channels channels(*files, console);
  const struct {
    OtherLock kind;
    int number;
  } cases[] = {
      {OtherLock::flock_exclusive, 70},
      {OtherLock::fcntl_write, 70},
      {OtherLock::flock_shared, 0},
      {OtherLock::fcntl_read, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    LockHolder other(tree / "CONFIG.DOG", c.kind);
    EXPECT_EQ(raised_by([&] { channels.open_for_reading("CONFIG.DOG", 6); }), c.number);
    channels.close(6);
  }
}

TEST(OpenForReading, RelativeNameWithDriveCElsewhereGives68) {
  TempTree tree;
  tree.make_directory("drive");
  tree.write("work/CONFIG.DOG", "MAIL X\r\n");
  HostSettings settings;
  settings.drive_variables['C' - 'A'] = tree / "drive";
  settings.working_directory = tree / "work";
  auto files = make_real_files(settings);
  CapturingConsole console;
  Channels channels(*files, console);
  EXPECT_EQ(raised_by([&] { channels.open_for_reading("CONFIG.DOG", 6); }), 68);
}

TEST(OpenForReading, UnreadableFileGives75) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL X\r\n");
  ::chmod((tree / "CONFIG.DOG").c_str(), 0);
  auto files = real_files_for(tree);
  CapturingConsole console;
  Channels channels(*files, console);
  EXPECT_EQ(raised_by([&] { channels.open_for_reading("CONFIG.DOG", 6); }), 75);
}

}  // namespace
}  // namespace zandrel
