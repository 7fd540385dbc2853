// Whole runs on real files in the cases where a careless run would report
// work it did not do, write where it must not, or leave litter behind: a
// disk that cannot take DIRFILE, an earlier run's DIRFILE, host names DOS
// cannot hold, a mail directory swapped mid-run, closed standard streams, a
// file size limit, a reader that closes the pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "run/run.h"
#include "support/faulty_file_services.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/lock_holder.h"
#include "support/posix/modes.h"
#include "support/posix/removal_told.h"
#include "support/run_support.h"
#include "support/tmpfs_mount.h"

namespace zandrel {
namespace {

using namespace testing;

// The names in a directory of the tree.
std::set<std::string> entries_of(const TempTree& tree, const std::string& relative) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree / relative)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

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

INSTANTIATE_TEST_SUITE_P(Trust, UnwritableDirfile, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// A hostile neighbour rewrites DIRFILE between the listing and its reading:
// no line of it may send a write outside the mail directory.
TEST(Trust, ListingNamesNeverLeaveTheMailDirectory) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  tree.write("out/1.MSG", patterned_bytes(500));
  tree.write("out/2.MSG", patterned_bytes(500));
  auto real = real_files_for(tree);
  FaultyFileServices neighbour(*real);
  neighbour.on_call = [&tree](const std::string& call) {
    if (call.rfind("open", 0) == 0 && call.find("DIRFILE") != std::string::npos) {
      tree.write("DIRFILE",
                 "1        MSG\r\n"
                 "..\\OUT\\1 MSG\r\n"
                 "../OUT/2 MSG\r\n"
                 "C:\\OUT\\1MSG\r\n"
                 "\\OUT\\2  MSG\r\n"
                 "2        MSG\r\n");
    }
  };
  const InProcessOutcome outcome = run_over(neighbour);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
  EXPECT_EQ(tree.read("out/1.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("out/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("net/1.MSG")[179], 'X');
  EXPECT_EQ(tree.read("net/2.MSG")[179], 'X');
}

// Host names whose name part ends in a blank, or is only blanks, are not
// names DOS can hold: they are left alone, and no other file is flagged in
// their place.
TEST(Trust, BlankPaddedHostNamesAreNotListed) {
  const struct {
    const char* what;
    std::vector<const char*> flagged;
    std::vector<const char*> left_alone;
    const char* highest;
  } cases[] = {
      {"a name part ending in a blank", {"12.msg", "7.MSG"}, {"12 .msg"}, "12.MSG"},
      {"a name part of blanks only", {"1.MSG"}, {" .msg", "   .MSG"}, "1.MSG"},
      {"an extension ending in a blank", {"3.MSG"}, {"3.MS "}, "3.MSG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (const char* name : c.flagged) tree.write(std::string("net/") + name, patterned_bytes(500));
    for (const char* name : c.left_alone) tree.write(std::string("net/") + name, patterned_bytes(500));
    const RunOutcome outcome = run_in(tree);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, flagged_report(c.highest));
    for (const char* name : c.flagged) {
      std::string expected = patterned_bytes(500);
      expected[179] = 'X';
      EXPECT_EQ(tree.read(std::string("net/") + name), expected) << name;
    }
    for (const char* name : c.left_alone) {
      EXPECT_EQ(tree.read(std::string("net/") + name), patterned_bytes(500)) << name;
    }
  }
}

// The mail directory is swapped for a symbolic link to another tree between
// the listing and the flagging: the files flagged are those of the directory
// that was listed, and the other tree is not written.
TEST(Trust, TheDirectoryFlaggedIsTheOneListed) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG"});
  tree.write("other/1.MSG", patterned_bytes(500));
  tree.write("other/2.MSG", patterned_bytes(500));
  auto real = real_files_for(tree);
  FaultyFileServices swapper(*real);
  bool swapped = false;
  std::string refused;
  swapper.on_call = [&](const std::string& call) {
    if (!swapped && call.rfind("remove", 0) == 0 && call.find("DIRFILE") != std::string::npos) {
      std::filesystem::rename(tree / "net", tree / "listed");
      refused = make_symbolic_link(tree / "other", tree / "net");
      swapped = true;
    }
  };
  const InProcessOutcome outcome = run_over(swapper);
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(outcome.out, flagged_report("2.MSG"));
  EXPECT_EQ(tree.read("other/1.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("other/2.MSG"), patterned_bytes(500));
  EXPECT_EQ(tree.read("listed/1.MSG")[179], 'X');
  EXPECT_EQ(tree.read("listed/2.MSG")[179], 'X');
}

// Message files deleted after the listing are skipped, never created; a run
// that flagged none of what it listed says so.
TEST(Trust, FilesThatVanishedBeforeTheirTurnAreCounted) {
  const struct {
    const char* what;
    RunMode mode;
    int deleted;  // 1.MSG to this one are deleted once the listing is read
    std::string said;
  } cases[] = {
      {"all of them", RunMode::flag, 20,
       "zandrel: 20 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"three of them", RunMode::flag, 3,
       "zandrel: 3 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"one of them", RunMode::flag, 1,
       "zandrel: 1 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"three of them, in a dry run", RunMode::dry_run, 3,
       "zandrel: 3 of 20 listed message files had vanished when their turn came and were "
       "skipped\n"},
      {"none", RunMode::flag, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (int i = 1; i <= 20; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    auto real = real_files_for(tree);
    FaultyFileServices deleter(*real);
    // Just before the first message file is opened, the listing read.
    bool deleted = false;
    deleter.on_call = [&](const std::string& call) {
      if (!deleted && call.rfind("open C:\\NET\\", 0) == 0) {
        for (int i = 1; i <= c.deleted; ++i) std::filesystem::remove(tree / ("net/" + std::to_string(i) + ".MSG"));
        deleted = true;
      }
    };
    const InProcessOutcome outcome = run_over(deleter, c.mode);
    EXPECT_EQ(outcome.status, 0);
    if (c.mode == RunMode::flag) {
      EXPECT_EQ(outcome.out, flagged_report("20.MSG"));
    }
    const std::string untold = c.mode == RunMode::dry_run ? dirfile_removal_untold(tree) : "";
    EXPECT_EQ(outcome.err, untold + c.said);
    std::set<std::string> expected = {"CONFIG.DOG", "net"};
    EXPECT_EQ(entries_of(tree, ""), expected);
    for (int i = 1; i <= 20; ++i) {
      const std::string name = "net/" + std::to_string(i) + ".MSG";
      EXPECT_EQ(tree.exists(name), i > c.deleted) << name;
      if (i > c.deleted) {
        EXPECT_EQ(tree.read(name)[179] == 'X', c.mode == RunMode::flag) << name;
      }
    }
  }
}

// Started with standard streams closed, the run must not let a message file
// take their place: the report and the error line go nowhere, and the
// message files keep every byte but the flag. The file size limit makes the
// flag write fail while the first message file is open for writing.
TEST(Trust, ClosedStandardStreamsNeverReceiveTheReport) {
  const struct {
    const char* what;
    std::vector<int> closed;
    std::optional<std::uint64_t> limit;
    int status;
  } cases[] = {
      {"standard output closed", {1}, std::nullopt, 0},
      {"standard output closed, the flag write refused", {1}, 179, 61},
      {"standard error closed, the flag write refused", {2}, 179, 61},
      {"all three closed, the flag write refused", {0, 1, 2}, 179, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    RunOptions options = options_in(tree);
    options.closed_streams = c.closed;
    options.file_size_limit = c.limit;
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, c.status);
    std::string expected = patterned_bytes(500);
    if (c.status == 0) expected[179] = 'X';
    EXPECT_EQ(tree.read("net/1.MSG"), expected);
    EXPECT_FALSE(tree.exists("DIRFILE"));
  }
}

// A write beyond the file size limit is a full disk to the run, not a death
// by signal: the file keeps its bytes and nothing is left behind.
TEST(Trust, FileSizeLimitAtTheFlagGives61) {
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

// A reader that stops reading must not cost the message files their flags.
TEST(Trust, AClosedPipeOnStandardOutputStopsNothing) {
  for (const char* reader : {"true", "head -c 5 >/dev/null"}) {
    SCOPED_TRACE(reader);
    TempTree tree;
    std::vector<std::string> names;
    mail_setup(tree, {});
    for (int i = 1; i <= 200; ++i) {
      names.push_back("net/" + std::to_string(i) + ".MSG");
      tree.write(names.back(), patterned_bytes(500));
    }
    RunOptions options = options_in(tree);
    options.piped_into = reader;
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, 0) << "a status of 141 is a death by SIGPIPE";
    for (const std::string& name : names) EXPECT_EQ(tree.read(name)[179], 'X') << name;
  }
}

// Standard output that takes nothing: a dry run, whose output is all it
// does, fails; a run keeps its status, for the flags stand, and says on
// standard error that the report was lost.
TEST(Trust, OutputThatCannotBeWrittenIsSaid) {
  enum class Output { full_device, closed_pipe, full_pipe, closed };
  const struct {
    const char* what;
    Output output;
    bool dry_run;
    int status;
    const char* said;
  } cases[] = {
      {"a dry run onto a full device", Output::full_device, true, 61,
       "zandrel: Disk full: standard output: the dry run's names could not be written: disk "
       "full\n"},
      {"a dry run into a closed pipe", Output::closed_pipe, true, 57,
       "zandrel: Device I/O error: standard output: the dry run's names could not be written: the "
       "reader closed the pipe\n"},
      {"a run onto a full device", Output::full_device, false, 0,
       "zandrel: standard output could not be written (disk full): the report was lost; the "
       "message files were flagged\n"},
      {"a run into a closed pipe", Output::closed_pipe, false, 0,
       "zandrel: standard output could not be written (the reader closed the pipe): the report "
       "was lost; the message files were flagged\n"},
      {"a dry run into a full pipe that does not wait", Output::full_pipe, true, 57,
       "zandrel: Device I/O error: standard output: the dry run's names could not be written: a "
       "pipe that does not wait (non-blocking) is full\n"},
      {"a dry run started with standard output closed", Output::closed, true, 57,
       "zandrel: Device I/O error: standard output: the dry run's names could not be written: it "
       "was closed when zandrel started\n"},
      {"a run started with standard output closed", Output::closed, false, 0,
       "zandrel: standard output could not be written (it was closed when zandrel started): the "
       "report was lost; the message files were flagged\n"},
      {"a run into a full pipe that does not wait", Output::full_pipe, false, 0,
       "zandrel: standard output could not be written (a pipe that does not wait (non-blocking) "
       "is full): the report was lost; the message files were flagged\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG"});
    RunOptions options = options_in(tree);
    if (c.dry_run) options.arguments = {"--dry-run"};
    if (c.output == Output::full_device) {
      options.standard_output = "/dev/full";
    } else if (c.output == Output::closed_pipe) {
      options.output_to_closed_pipe = true;
    } else if (c.output == Output::full_pipe) {
      options.output_to_full_pipe = true;
    } else {
      options.closed_streams = {1};
    }
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, (c.dry_run ? dirfile_removal_untold(tree) : "") + c.said);
    for (const char* name : {"net/1.MSG", "net/2.MSG"}) {
      EXPECT_EQ(tree.read(name)[179] == 'X', !c.dry_run) << name;
    }
    EXPECT_EQ(entries_of(tree, ""), (std::set<std::string>{"CONFIG.DOG", "net"}));
  }
}

// When nothing is flagged for a reason a user would want to know, standard
// output and the status are those of an empty mail directory, and one line
// on standard error says what was found.
TEST(Trust, NothingToDoForAReasonIsSaidOnStandardError) {
  const struct {
    const char* what;
    std::function<std::string(const TempTree&)> setup;  // empty, or why it cannot be made here
    const char* said;  // empty: nothing on standard error; {} stands for the tree
    std::map<std::string, std::string> environment = {};
  } cases[] = {
      {"an empty mail directory",
       [](const TempTree& t) {
         mail_setup(t, {});
         return std::string();
       },
       ""},
      {"no such mail directory",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NETX\\\r\n");
         return std::string();
       },
       "mail directory C:\\NETX\\ was not found"},
      {"a mail directory that is a symbolic link to a directory that is gone",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
         return make_symbolic_link("/srv/fido/gone", t / "net");
       },
       "mail directory C:\\NET\\ was not found: {}/net is a symbolic link to /srv/fido/gone, "
       "which does not exist"},
      {"a mail directory that is a file",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
         t.write("net", "not a directory");
         return std::string();
       },
       "mail directory C:\\NET\\ is not a directory"},
      {"CONFIG.DOG with LF line ends",
       [](const TempTree& t) {
         mail_setup(t, {"1.MSG"});
         t.write("CONFIG.DOG", "; the mail system\nMAIL C:\\NET\\\n");
         return std::string();
       },
       "CONFIG.DOG has lines ending in LF alone"},
      {"a mail directory name cut to 8.3",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NETMAILDIR\\\r\n");
         t.write("netmaildir/1.MSG", patterned_bytes(500));
         return std::string();
       },
       "is C:\\NETMAILD.IR\\ as a DOS name (cut to 8.3)"},
      {"no MAIL line",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "NETMAIL C:\\NET\\\r\n");
         return std::string();
       },
       "CONFIG.DOG has no MAIL line"},
      {"a mail directory on a drive that has no root",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL D:\\NET\\\r\n");
         return std::string();
       },
       "mail directory D:\\NET\\ is on drive D:, which has no root: ZANDREL_DRIVE_D is not set"},
      {"a mail directory on a drive whose root is missing",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL D:\\NET\\\r\n");
         return std::string();
       },
       "mail directory D:\\NET\\ is on drive D:, which has no root: ZANDREL_DRIVE_D=/nonexistent "
       "was not found",
       {{"ZANDREL_DRIVE_D", "/nonexistent"}}},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (std::string refusal = c.setup(tree); !refusal.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refusal;
      continue;
    }
    RunOptions options = options_in(tree);
    options.environment.insert(c.environment.begin(), c.environment.end());
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, no_messages_report());
    if (*c.said == '\0') {
      EXPECT_EQ(outcome.err, "");
    } else {
      std::string said = c.said;
      for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
      EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    if (tree.exists("netmaildir/1.MSG")) {
      EXPECT_EQ(tree.read("netmaildir/1.MSG"), patterned_bytes(500));
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// What the run leaves out is said, one line for each kind, whether the
// run then ends well or in an error: entries that end in .MSG but are no
// names DOS can hold or are a second spelling of a listed one, and listed
// files that vanished before their turn. The line comes before the error's.
TEST(Trust, WhatIsLeftOutIsSaidHoweverTheRunEnds) {
  const std::string left_out =
      "zandrel: 4 entries of the mail directory that end in .MSG were not listed and not "
      "flagged: 3 names DOS cannot hold (12 .msg, ...), 1 second spelling of a listed name in "
      "other letter case (1.msg)\n";
  const std::string vanished =
      "zandrel: 2 of 9 listed message files had vanished when their turn came and were skipped\n";
  const struct {
    const char* what;
    bool odd_names;       // entries DOS cannot list beside the messages
    int deleted;          // 2.MSG, 3.MSG... deleted once the listing is read
    bool last_read_only;  // 9.MSG cannot be written
    int status;
    std::string said;
  } cases[] = {
      {"names left out of the listing", true, 0, false, 0, left_out},
      {"names left out, then a file that cannot be flagged", true, 0, true, 75, left_out},
      {"files vanished, then a file that cannot be flagged", false, 2, true, 75, vanished},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {});
    for (int i = 1; i <= 9; ++i) tree.write("net/" + std::to_string(i) + ".MSG", patterned_bytes(500));
    std::string refused;
    if (c.odd_names) {
      // 1.msg must be a file of its own beside 1.MSG, which a file system
      // blind to case (exFAT, FAT) refuses.
      if (const int fd = ::open((tree / "net/1.msg").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          fd < 0) {
        refused = std::string("a second spelling of 1.MSG (1.msg): ") + std::strerror(errno);
      } else {
        ::close(fd);
      }
      for (const char* name : {"1.msg", "123456789.msg", "a.b.msg", "12 .msg", "notes.txt"}) {
        if (refused.empty()) tree.write(std::string("net/") + name, patterned_bytes(500));
      }
    }
    if (c.last_read_only && refused.empty()) refused = set_mode(tree / "net/9.MSG", 0444);
    if (!refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    const InProcessOutcome outcome = run_with_neighbour(tree, "", "open C:\\NET\\", [&] {
      for (int i = 2; i < 2 + c.deleted; ++i) std::filesystem::remove(tree / ("net/" + std::to_string(i) + ".MSG"));
    });
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(outcome.err, c.said);
    } else {
      EXPECT_EQ(outcome.err.rfind(c.said, 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find("\nzandrel: Path/File access error: C:\\NET\\9.MSG"), std::string::npos)
          << outcome.err;
    }
    if (c.odd_names) {
      for (const char* name : {"1.msg", "123456789.msg", "a.b.msg", "12 .msg", "notes.txt"}) {
        EXPECT_EQ(tree.read(std::string("net/") + name), patterned_bytes(500)) << name;
      }
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

// A CONFIG.DOG without a MAIL line lists the working directory in its
// place; that is said whether message files are found there or not.
TEST(Trust, AMissingMailLineIsSaidEvenWhenMessagesAreFlagged) {
  TempTree tree;
  tree.write("CONFIG.DOG", "NETMAIL C:\\NET\\\r\n");
  tree.write("1.MSG", patterned_bytes(500));
  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
  EXPECT_EQ(outcome.err,
            "zandrel: CONFIG.DOG has no MAIL line; the current directory C:\\ was listed in its "
            "place\n");
  EXPECT_EQ(tree.read("1.MSG")[179], 'X');
}

// The cause a diagnostic gives is what stopped the run, each as a user
// meets it: too few file handles, a sticky directory holding another
// user's DIRFILE, a working directory removed meanwhile, an exclusive lock
// that goes again while the open asks for less.
struct CauseCase {
  const char* name;
  // Sets the case up in the tree and runs it; a reason to skip it where it
  // cannot be made here.
  std::function<std::string(const TempTree&, int& status, std::string& err)> run;
  int status;
  const char* said;  // {} is the tree
};

const CauseCase kCauses[] = {
    {"TooFewFileHandlesForConfigDog",
     [](const TempTree& t, int& status, std::string& err) {
       mail_setup(t, {"1.MSG"});
       RunOptions options = options_in(t);
       options.open_file_limit = 4;
       const RunOutcome outcome = run_zandrel(options);
       status = outcome.status;
       err = outcome.err;
       return std::string();
     },
     53, "zandrel: File not found: C:\\CONFIG.DOG ({}/CONFIG.DOG): no free file handle\n"},
    {"AStickyWorkingDirectoryHoldingAnotherUsersDirfile",
     [](const TempTree& t, int& status, std::string& err) {
       if (::geteuid() != 0) return std::string("running as another user needs root");
       if (!runnable_by_any_user()) return std::string("the built program lies where another user cannot run it");
       mail_setup(t, {"1.MSG"});
       t.write("DIRFILE", "9        MSG\r\n");
       std::string refused = set_mode(t.path(), 01777);
       if (refused.empty()) refused = set_mode(t / "net", 0777);
       if (refused.empty()) refused = set_mode(t / "net/1.MSG", 0666);
       if (!refused.empty()) return refused;
       RunOptions options = options_in(t);
       options.user = 65534;
       const RunOutcome outcome = run_zandrel(options);
       status = outcome.status;
       err = outcome.err;
       return std::string();
     },
     53,
     "zandrel: File not found: C:\\DIRFILE ({}/DIRFILE): DIRFILE could not be written: the "
     "DIRFILE already there cannot be removed: the directory is sticky and the file belongs to "
     "another user\n"},
    {"TheWorkingDirectoryRemovedDuringTheRun",
     [](const TempTree& t, int& status, std::string& err) {
       t.write("work/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
       t.write("net/1.MSG", patterned_bytes(500));
       const InProcessOutcome outcome =
           run_with_neighbour(t, "work", "replace C:\\work\\DIRFILE",
                              [&] { std::filesystem::remove_all(t / "work"); });
       status = outcome.status;
       err = outcome.err;
       return std::string();
     },
     53,
     "zandrel: File not found: C:\\work\\DIRFILE ({}/work/DIRFILE): DIRFILE could not be "
     "written: the directory was removed during the run\n"},
    {"AnExclusiveLockThatGoesWhileTheOpenAsksForLess",
     [](const TempTree& t, int& status, std::string& err) {
       mail_setup(t, {"1.MSG"});
       auto holder = std::make_unique<LockHolder>(t / "net/1.MSG", OtherLock::flock_exclusive);
       auto real = real_files_for(t);
       FaultyFileServices watched(*real);
       int opens = 0;
       // Gone before the open asks for writing only.
       watched.on_call = [&](const std::string& call) {
         if (call == "open C:\\NET\\1.MSG" && ++opens == 2) holder.reset();
       };
       const InProcessOutcome outcome = run_over(watched);
       status = outcome.status;
       err = outcome.err;
       return std::string();
     },
     70,
     "zandrel: Permission denied: C:\\NET\\1.MSG ({}/net/1.MSG): locked by another process "
     "(exclusive lock)\n"},
};

class Causes : public ::testing::TestWithParam<CauseCase> {};

TEST_P(Causes, TheCauseSaidIsTheOneThatDecided) {
  const CauseCase& c = GetParam();
  TempTree tree;
  int status = -1;
  std::string err;
  if (std::string refusal = c.run(tree, status, err); !refusal.empty()) GTEST_SKIP() << refusal;
  std::string said = c.said;
  for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(err, said);
}

INSTANTIATE_TEST_SUITE_P(Trust, Causes, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrel
