// The read-only attribute in whole runs: a message file that carries it is
// never written, by root as by any user, and its dry run ends the same way;
// DIRFILE is the run's own, so an earlier run's read-only DIRFILE is
// replaced and the run's own is removed although made read-only meanwhile.
// The same rows run over the memory host and over the real one, where a
// file without write permission for anyone stands for the attribute.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/run_mode.h"
#include "support/case_disk.h"
#include "support/faulty_file_services.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// The disk's files the rows look at afterwards.
constexpr const char* kLookedAt[] = {"net/1.MSG", "net/2.MSG", "net/3.MSG", "DIRFILE"};

enum class DryRun { ends_alike, not_run };

struct ReadOnlyCase {
  const char* what;
  // Sets the case up over CONFIG.DOG and three messages of 500 bytes;
  // gives why it cannot be here, or nothing.
  std::function<std::string(CaseDisk&)> setup;
  // The host call before which a neighbour acts, and what it does.
  const char* moment;
  std::function<void(CaseDisk&)> neighbour;
  int status;
  std::string out;
  std::string said;  // standard error after "zandrel: "; {path} as in the endings table
  int flagged;       // of 1.MSG to 3.MSG, how many from the first
  // A dry run over a second disk set up alike: it ends with the run's
  // status and line on standard error, names what the run flagged before
  // its ending, and changes nothing.
  DryRun dry_run;
  std::string dry_out = "";
  // Why the row is not run over the real host of this build; empty: it is.
  const char* not_on_this_host = "";
};

// The run's own DIRFILE goes through the handle it was made with, and the
// attribute is not yet cleared for that removal where Windows needs it.

// A dry run's standard error less the lines of a host that tells another
// program's deny-write hold or shared lock only to an open for writing or a
// lock (Windows): the files named before the ending, which it cannot
// foretell all of.
std::string told_of_all(const std::string& err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (line.rfind("zandrel: not foretold for ", 0) != 0 ||
        line.find("which this host tells only to an open for writing or a lock") == std::string::npos) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

const std::string kRefusedAtTheSecond = report_before_flagging("3.MSG") + "Error: 75 \r\n";
const std::string kNamedBeforeTheSecond =
    report_before_flagging("3.MSG") + "C:\\NET\\1.MSG\r\nError: 75 \r\n";
const char* const kReadOnlySaid =
    "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): read-only file (no write permission)";

const ReadOnlyCase kCases[] = {
    // Whoever the run is made as: as root on a real host, the permission
    // bits would let it write.
    {"a read-only message file",
     [](CaseDisk& d) {
       d.make_read_only("net/2.MSG");
       return std::string();
     },
     nullptr, {}, 75, kRefusedAtTheSecond, kReadOnlySaid, 1, DryRun::ends_alike,
     kNamedBeforeTheSecond},
    // The user may not write it either; the attribute is what is said.
    {"a read-only file as an ordinary user",
     [](CaseDisk& d) {
       d.make_read_only("net/2.MSG");
       return d.deny_writing("net/2.MSG");
     },
     nullptr, {}, 75, kRefusedAtTheSecond, kReadOnlySaid, 1, DryRun::ends_alike,
     kNamedBeforeTheSecond},
    {"a read-only DIRFILE of an earlier run",
     [](CaseDisk& d) {
       d.write("DIRFILE", "9        MSG\r\n");
       d.make_read_only("DIRFILE");
       return std::string();
     },
     nullptr, {}, 0, flagged_report("3.MSG"), "", 3, DryRun::not_run},
    {"a DIRFILE made read-only before the run removes its own", {}, "remove C:\\DIRFILE",
     [](CaseDisk& d) { d.make_read_only("DIRFILE"); }, 0, flagged_report("3.MSG"), "", 3,
     DryRun::not_run, ""},
};

// The disk of a case: CONFIG.DOG and three message files, then the case.
std::unique_ptr<CaseDisk> disk_for(HostKind kind, const ReadOnlyCase& c, std::string& refusal) {
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) disk->write(name, patterned_bytes(500));
  refusal = c.setup ? c.setup(*disk) : std::string();
  if (refusal.empty()) refusal = disk->settle();
  return disk;
}

class ReadOnlyFiles : public ::testing::TestWithParam<std::tuple<HostKind, const ReadOnlyCase*>> {};

TEST_P(ReadOnlyFiles, TheAttributeKeepsMessagesAndNeverTheRunsOwnFile) {
  const auto [kind, row] = GetParam();
  const ReadOnlyCase& c = *row;
  if (kind == HostKind::real && *c.not_on_this_host != '\0') GTEST_SKIP() << c.not_on_this_host;
  std::string refusal;
  std::unique_ptr<CaseDisk> disk = disk_for(kind, c, refusal);
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  FaultyFileServices watched(disk->files());
  if (c.moment != nullptr) watched.act_at(c.moment, [&] { c.neighbour(*disk); });
  const auto outcome = disk->run(watched, refusal);
  if (!outcome) GTEST_SKIP() << refusal;
  EXPECT_EQ(watched.acted(), c.moment != nullptr) << "the run never reached " << (c.moment ? c.moment : "");
  EXPECT_EQ(outcome->status, c.status) << outcome->err;
  EXPECT_EQ(outcome->out, c.out);
  EXPECT_EQ(outcome->err, c.said.empty() ? "" : "zandrel: " + disk->filled_in(c.said) + "\n");
  EXPECT_FALSE(disk->exists("DIRFILE"));
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "net/" + std::to_string(i) + ".MSG";
    std::string expected = patterned_bytes(500);
    if (i <= c.flagged) expected[179] = 'X';
    EXPECT_EQ(disk->read(name), expected) << name;
  }
  EXPECT_FALSE(outcome->watch_left);
  if (c.dry_run == DryRun::not_run) return;

  std::unique_ptr<CaseDisk> looked = disk_for(kind, c, refusal);
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  std::map<std::string, std::string> before;
  for (const char* name : kLookedAt) {
    if (looked->exists(name)) before[name] = looked->read(name);
  }
  const auto dry = looked->run(looked->files(), refusal, RunMode::dry_run);
  if (!dry) GTEST_SKIP() << refusal;
  EXPECT_EQ(dry->status, c.status) << dry->err;
  EXPECT_EQ(dry->out, c.dry_out);
  EXPECT_EQ(told_of_all(dry->err), c.said.empty() ? "" : "zandrel: " + looked->filled_in(c.said) + "\n");
  for (const char* name : kLookedAt) {
    EXPECT_EQ(looked->exists(name), before.contains(name)) << name;
    if (before.contains(name)) {
      EXPECT_EQ(looked->read(name), before[name]) << "the dry run wrote " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ReadOnlyFiles,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
