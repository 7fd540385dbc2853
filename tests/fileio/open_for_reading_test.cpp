/*
 * Opens DOS names on real host files through Channels and checks which file is reached or which
 * error number comes back, including under locks held by another process. A test first fills tree_
 * and, if it needs other drives, settings_; the first call of channels() then builds the file
 * services from them. From there on the same services and channels serve the whole test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "fileio/channels.h"
#include "support/host_fixture.h"
#include "support/lock_holder.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

// A temporary tree as C:, and the channels over the real host on it, made
// once the test has set the tree (and the settings) up.
class OpenForReading : public ::testing::Test {
 protected:
  // Settings changed after the first call have no effect, and files_ is null until then.
  Channels& channels() {
    if (!channels_) {
      files_ = make_real_files(settings_ ? *settings_ : settings_for(tree_));
      channels_.emplace(*files_, console_);
    }
    return *channels_;
  }

  TempTree tree_;
  std::optional<HostSettings> settings_;  // C: the tree, working at its top, when unset
  std::unique_ptr<FileServices> files_;

 private:
  CapturingConsole console_;
  std::optional<Channels> channels_;
};

TEST_F(OpenForReading, FullPathReachesTheHostFileCaseBlind) {
  tree_.write("net/17.msg", "seventeen\r\n");
  channels().open_for_reading("C:\\NET\\17.MSG", 1);
  EXPECT_EQ(channels().read_line(1), "seventeen");
  // files_ may be used directly here because channels() has already made it.
  EXPECT_EQ(files_->host_path("C:\\NET\\17.MSG"), tree_ / "net/17.msg");
}

// A missing file gives 53, but a directory missing on the way to it 76, as does a file standing in
// a directory's place. Opening a directory gives 75. After a refusal the channel must be free
// again.
TEST_F(OpenForReading, RefusalsGiveTheirNumbers) {
  tree_.write("net/17.msg", "x");
  tree_.make_directory("net/sub.msg");
  tree_.write("locked/a.txt", "x");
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
    EXPECT_EQ(raised_by([&] { channels().open_for_reading(c.name, 1); }), c.number);
    EXPECT_FALSE(channels().is_open(1));
  }
}

// Shared and read locks do not stand in the way of reading, hence the 0; exclusive and write locks
// do.
TEST_F(OpenForReading, ExclusiveLockOfAnotherProcessGives70) {
  tree_.write("CONFIG.DOG", "MAIL X\r\n");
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
    LockHolder other(tree_ / "CONFIG.DOG", c.kind);
    EXPECT_EQ(raised_by([&] { channels().open_for_reading("CONFIG.DOG", 6); }), c.number);
    // Also runs after a refused open, where there is nothing to close and the call does nothing.
    channels().close(6);
  }
}

// C: is set to one directory while the working directory is its sibling, so C: has no current
// directory. CONFIG.DOG does exist in the working directory; the name must still fail with 68 and
// not be looked up there.
TEST_F(OpenForReading, RelativeNameWithDriveCElsewhereGives68) {
  tree_.make_directory("drive");
  tree_.write("work/CONFIG.DOG", "MAIL X\r\n");
  settings_.emplace();
  settings_->set("ZANDREL_DRIVE_C", tree_ / "drive");
  settings_->working_directory = tree_ / "work";
  EXPECT_EQ(raised_by([&] { channels().open_for_reading("CONFIG.DOG", 6); }), 68);
}

TEST_F(OpenForReading, UnreadableFileGives75) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  tree_.write("CONFIG.DOG", "MAIL X\r\n");
  ::chmod((tree_ / "CONFIG.DOG").c_str(), 0);
  EXPECT_EQ(raised_by([&] { channels().open_for_reading("CONFIG.DOG", 6); }), 75);
}

}  // namespace
}  // namespace zandrel
