// The memory host is the real one's twin: the same whole runs over both,
// with a neighbour at work between the run's steps or the user denied what
// an ordinary user is, end the same way and leave the same files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "support/case_disk.h"
#include "support/faulty_file_services.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

struct TwinCase {
  const char* what;
  // Sets the case up; gives why it cannot be here, or nothing.
  std::function<std::string(CaseDisk&)> setup;
  // The host call before which the neighbour acts, and what it does.
  const char* moment;
  std::function<void(CaseDisk&)> neighbour;
  int status;
  std::string out;
  std::string said;  // standard error after "zandrel: "; {path} as in the endings table
  // Each message file afterwards: "X" flagged, "-" as it was, "gone".
  std::vector<std::pair<std::string, std::string>> files;
  std::pair<std::string, std::string> dirfile = {"", ""};  // what DIRFILE holds, if it is there
};

const TwinCase kCases[] = {
    {"a file removed between its open and its write",
     [](CaseDisk& d) { return d.removes_open_files(); }, "seek C:\\NET\\2.MSG",
     [](CaseDisk& d) { d.remove("net/2.MSG"); }, 0, flagged_report("3.MSG"), "",
     {{"net/1.MSG", "X"}, {"net/2.MSG", "gone"}, {"net/3.MSG", "X"}}},
    {"a mail directory the user may not open", [](CaseDisk& d) { return d.deny_opening("net"); },
     nullptr, {}, 75, banner_then_error(75),
     "Path/File access error: C:\\NET\\ ({net}): the mail directory could not be listed: "
     "permission denied by the host",
     {}},
    {"a mail directory inside one the user may not open",
     [](CaseDisk& d) {
       d.write("CONFIG.DOG", "MAIL C:\\SPOOL\\NET\\\r\n");
       d.write("spool/net/1.MSG", patterned_bytes(500));
       return d.deny_opening("spool");
     },
     nullptr, {}, 75, banner_then_error(75),
     "Path/File access error: C:\\SPOOL\\NET\\ ({spool/NET}): the mail directory could not be "
     "listed: permission denied by the host",
     {{"spool/net/1.MSG", "-"}}},
    // The run still holds its DIRFILE open then, which Windows keeps from
    // being replaced.
    {"a DIRFILE renamed into place before it is deleted",
     [](CaseDisk& d) { return d.removes_open_files(); }, "remove C:\\DIRFILE",
     [](CaseDisk& d) {
       d.write("other/DIRFILE", "1        MSG\r\n");
       d.rename("other/DIRFILE", "DIRFILE");
     },
     0, flagged_report("3.MSG"), "",
     {{"net/1.MSG", "X"}, {"net/2.MSG", "X"}, {"net/3.MSG", "X"}},
     {"DIRFILE", "1        MSG\r\n"}},
    // Another run's DIRFILE, which it holds locked while it writes and
    // reads it, is never replaced: this run reads its own listing from what
    // it was to write.
    {"another run's DIRFILE held where this run makes its own",
     [](CaseDisk& d) {
       d.write("DIRFILE", "1        MSG\r\n");
       return d.lock_by_another("DIRFILE", LockKind::exclusive);
     },
     nullptr, {}, 0, flagged_report("3.MSG"), "",
     {{"net/1.MSG", "X"}, {"net/2.MSG", "X"}, {"net/3.MSG", "X"}},
     {"DIRFILE", "1        MSG\r\n"}},
    {"another file renamed over a listed one before its turn", {}, "open C:\\NET\\2.MSG",
     [](CaseDisk& d) {
       d.write("other/2.MSG", patterned_bytes(500));
       d.rename("other/2.MSG", "net/2.MSG");
     },
     0, flagged_report("3.MSG"),
     "1 of 3 listed message files had vanished when their turn came and were skipped",
     {{"net/1.MSG", "X"}, {"net/2.MSG", "-"}, {"net/3.MSG", "X"}}},
    {"the mail directory moved away before its files are flagged", {}, "open C:\\NET\\1.MSG",
     [](CaseDisk& d) { d.rename("net", "moved"); }, 0, flagged_report("3.MSG"), "",
     {{"moved/1.MSG", "X"}, {"moved/2.MSG", "X"}, {"moved/3.MSG", "X"}}},
};

class Twins : public ::testing::TestWithParam<std::tuple<HostKind, const TwinCase*>> {};

TEST_P(Twins, BothHostsEndTheSame) {
  const auto [kind, row] = GetParam();
  const TwinCase& c = *row;
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) disk->write(name, patterned_bytes(500));
  std::string refusal = c.setup ? c.setup(*disk) : std::string();
  if (refusal.empty()) refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  FaultyFileServices watched(disk->files());
  if (c.moment != nullptr) watched.act_at(c.moment, [&] { c.neighbour(*disk); });
  const auto outcome = disk->run(watched, refusal);
  if (!outcome) GTEST_SKIP() << refusal;
  EXPECT_EQ(watched.acted(), c.moment != nullptr) << "the run never reached " << (c.moment ? c.moment : "");
  EXPECT_EQ(outcome->status, c.status) << outcome->err;
  EXPECT_EQ(outcome->out, c.out);
  EXPECT_EQ(outcome->err, c.said.empty() ? "" : "zandrel: " + disk->filled_in(c.said) + "\n");
  std::string flagged = patterned_bytes(500);
  flagged[179] = 'X';
  for (const auto& [name, state] : c.files) {
    if (state == "gone") {
      EXPECT_FALSE(disk->exists(name)) << name;
    } else {
      EXPECT_EQ(disk->read(name), state == "X" ? flagged : patterned_bytes(500)) << name;
    }
  }
  if (!c.dirfile.first.empty()) {
    EXPECT_EQ(disk->read(c.dirfile.first), c.dirfile.second);
  } else {
    EXPECT_FALSE(disk->exists("DIRFILE"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Twins,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
