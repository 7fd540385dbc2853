// Whole runs whose standard streams are closed at the start, or whose
// standard output takes nothing (a full device, a pipe whose reader is
// gone, a full pipe that does not wait): no message file takes a stream's
// place, the flags are written, and a lost report is said.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/entry_names.h"
#include "support/posix/removal_told.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// Started with standard streams closed, the run must not let a message file
// take their place: the report and the error line go nowhere, and the
// message files keep every byte but the flag. The file size limit makes the
// flag write fail while the first message file is open for writing.
TEST(StandardStreams, ClosedStandardStreamsNeverReceiveTheReport) {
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


// A reader that stops reading must not cost the message files their flags.
TEST(StandardStreams, AClosedPipeOnStandardOutputStopsNothing) {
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
TEST(StandardStreams, OutputThatCannotBeWrittenIsSaid) {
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

}  // namespace
}  // namespace zandrel
