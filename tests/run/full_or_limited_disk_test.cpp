// Whole runs on a disk that has no room left, a file system mounted
// read-only, or a process whose files may not grow beyond a limit: the run
// ends with the error its rules give, reads no DIRFILE of an earlier run in
// place of its own, and leaves nothing behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "run/run.h"
#include "support/entry_names.h"
#include "support/run_support.h"
#include "support/tmpfs_mount.h"

namespace zandrel {
namespace {

using namespace testing;

// A DIRFILE an earlier run left behind, naming the mail directory's files
// and, as a hostile line would, one outside it.
constexpr const char* kStaleDirfile =
    " Volume in drive C has no label\r\n Directory of C:\\NET\r\n\r\n"
    "1        MSG       500 12-01-26   9:00a\r\n"
    "..\\OUT\\1 MSG       500 12-01-26   9:00a\r\n"
    "2        MSG       500 12-01-26   9:00a\r\n";

// The working directory work/ (where CONFIG.DOG and the stale DIRFILE lie),
// the mail directory net/ and a directory out/ beside it.
void stale_setup(const TempTree& tree) {
  tree.make_directory("work");
  tree.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.write("work/DIRFILE", kStaleDirfile);
  for (const char* name : {"net/1.MSG", "net/2.MSG", "out/1.MSG"}) {
    tree.write(name, patterned_bytes(500));
  }
}

void expect_untouched(const TempTree& tree) {
  for (const char* name : {"net/1.MSG", "net/2.MSG", "out/1.MSG"}) {
    EXPECT_EQ(tree.read(name), patterned_bytes(500)) << name;
  }
}


enum class Unwritable { full_disk, read_only_directory, file_size_limit };

struct UnwritableCase {
  const char* name;
  Unwritable cause;
  const char* said;         // on standard error
  bool stale_dirfile_left;  // a read-only directory keeps what it holds
};

const UnwritableCase kUnwritable[] = {
    {"AFullDisk", Unwritable::full_disk, "DIRFILE could not be written: disk full", false},
    {"AReadOnlyFileSystem", Unwritable::read_only_directory,
     "DIRFILE could not be written: read-only file system", true},
    {"AFileSizeLimit", Unwritable::file_size_limit,
     "DIRFILE could not be written: beyond the file size limit", false},
};

class UnwritableDirfile : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableDirfile, AnEarlierRunsDirfileIsNeverRead) {
  const UnwritableCase& c = GetParam();
  TempTree tree;
  std::optional<TmpfsMount> mount;
  RunOptions options = options_in(tree);
  options.directory = tree / "work";
  if (c.cause == Unwritable::file_size_limit) {
    stale_setup(tree);
    options.file_size_limit = 0;
  } else {
    tree.make_directory("work");
    mount.emplace(tree / "work", "64k");
    if (!mount->refusal().empty()) GTEST_SKIP() << mount->refusal();
    stale_setup(tree);
    if (c.cause == Unwritable::full_disk) {
      // A listing larger than the block the earlier DIRFILE leaves free
      // when it goes first.
      for (int i = 3; i <= 150; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
      // Fill what is left of the file system.
      const std::string block(4096, 'f');
      FILE* filler = std::fopen((tree / "work/filler").c_str(), "wb");
      ASSERT_NE(filler, nullptr);
      while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
             std::fflush(filler) == 0) {
      }
      std::fclose(filler);
    } else {
      ASSERT_TRUE(mount->remount_read_only());
    }
  }
  const std::set<std::string> before = entries_of(tree, "work");

  const RunOutcome outcome = run_zandrel(options);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 53);
  EXPECT_EQ(outcome.out, banner_then_error(53));
  EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
  expect_untouched(tree);
  std::set<std::string> expected = before;
  if (!c.stale_dirfile_left) expected.erase("DIRFILE");
  EXPECT_EQ(entries_of(tree, "work"), expected) << "nothing but what was there, less DIRFILE";
}

INSTANTIATE_TEST_SUITE_P(FullOrLimitedDisk, UnwritableDirfile, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// A write beyond the file size limit is a full disk to the run, not a death
// by signal: the file keeps its bytes and nothing is left behind.
TEST(FullOrLimitedDisk, FileSizeLimitAtTheFlagGives61) {
  TempTree tree;
  mail_setup(tree, {"1.MSG"});
  RunOptions options = options_in(tree);
  options.file_size_limit = 179;
  const RunOutcome outcome = run_zandrel(options);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 61);
  EXPECT_EQ(outcome.out, report_before_flagging("1.MSG") + "Error: 61 \r\n");
  EXPECT_EQ(tree.read("net/1.MSG"), patterned_bytes(500));
  EXPECT_EQ(entries_of(tree, ""), (std::set<std::string>{"CONFIG.DOG", "net"}));
}

}  // namespace
}  // namespace zandrel
