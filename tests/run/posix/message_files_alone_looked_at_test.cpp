// A mail directory holds much besides its message files (packets, logs,
// the bundles of other mailers): only the message files are looked at one
// by one, so that a run costs what its messages cost, whatever else lies
// beside them. The system calls are counted at the host's seam.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/run_mode.h"
#include "platform/posix/posix_syscalls.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/run_support.h"
#include "support/temp_tree.h"

namespace zandrel {
namespace {

using namespace testing;
using posix::Syscall;

struct Counted {
  int calls = 0;               // every call that passed the seam
  int naming_others = 0;       // calls made on the name of an entry that is no message
  std::string first_other;     // the first such call's name
};

// A run over three message files among `others` other entries of the
// mail directory: files of other kinds, names DOS cannot hold and a
// subdirectory, all that a listing of *.MSG passes over.
Counted count_run(int others, RunMode mode) {
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  tree.make_directory("net/OUTBOUND");
  for (int i = 0; i < others; ++i) {
    const std::string n = std::to_string(i);
    tree.write("net/" + n + (i % 3 == 0 ? ".PKT" : i % 3 == 1 ? ".TXT" : "-long-name.log"), "x");
  }
  Counted counted;
  posix::watch_calls([&](Syscall, const std::string& path) {
    ++counted.calls;
    const bool other = path.find(".PKT") != std::string::npos || path.find(".TXT") != std::string::npos ||
                       path.find(".log") != std::string::npos || path.find("OUTBOUND") != std::string::npos;
    if (other && counted.naming_others++ == 0) counted.first_other = path;
  });
  auto files = real_files_for(tree);
  const InProcessOutcome outcome = run_over(*files, mode);
  posix::watch_calls(nullptr);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return counted;
}

TEST(MessageFilesAloneLookedAt, OtherEntriesCostNoCallOfTheirOwn) {
  for (const RunMode mode : {RunMode::flag, RunMode::dry_run}) {
    SCOPED_TRACE(mode == RunMode::flag ? "run" : "dry run");
    const Counted alone = count_run(0, mode);
    const Counted among = count_run(3000, mode);
    EXPECT_EQ(among.naming_others, 0) << "first on " << among.first_other;
    // Reading the directory takes more pieces when it holds more; no more
    // than that.
    EXPECT_LT(among.calls - alone.calls, 30) << alone.calls << " calls alone, " << among.calls
                                             << " among 3000 other entries";
  }
}

// The count does follow the message files: each one more costs calls of
// its own, or the count above would say nothing.
TEST(MessageFilesAloneLookedAt, EachMessageFileIsLookedAt) {
  TempTree few;
  mail_setup(few, {"1.MSG"});
  TempTree more;
  mail_setup(more, {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG", "7.MSG", "8.MSG", "9.MSG"});
  std::map<const TempTree*, int> calls;
  for (const TempTree* tree : {&few, &more}) {
    posix::watch_calls([&](Syscall, const std::string&) { ++calls[tree]; });
    auto files = real_files_for(*tree);
    const InProcessOutcome outcome = run_over(*files);
    posix::watch_calls(nullptr);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  EXPECT_GE(calls[&more] - calls[&few], 8 * 3) << calls[&few] << " and " << calls[&more];
}

}  // namespace
}  // namespace zandrel
