// What stops a run before it writes (an immutable file, another user's
// DIRFILE in a sticky directory, a full disk or the file size limit where a
// file must grow, a directory the user may not search or write, a file the
// user may not write, another program's lock that no lock table shows)
// ends the run with its error number and its cause, and a dry run over the
// same disk ends with the same status, names the files the run flagged
// before it ended, and changes nothing. The same rows run over the memory
// host and over the real one, where the test can make the case in its own
// process.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/run_mode.h"
#include "support/case_disk.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

struct RefusalCase {
  const char* what;
  // Sets the case up over the three messages of 500 bytes; gives why it
  // cannot be here, or nothing.
  std::function<std::string(CaseDisk&)> setup;
  int status;
  std::string out;
  std::string said;  // the run's standard error after "zandrel: "; {path} as in the endings table
  // Where the dry run cannot tell what the run meets: its status, and the
  // line that says so in place of the run's.
  std::optional<int> dry_status = std::nullopt;
  std::string dry_said = "";
};

const RefusalCase kCases[] = {
    {"an immutable message file", [](CaseDisk& d) { return d.make_immutable("net/2.MSG"); }, 75,
     report_before_flagging("3.MSG") + "Error: 75 \r\n",
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): immutable: it can be neither changed "
     "nor removed; opened for reading only"},
    {"an immutable DIRFILE of an earlier run",
     [](CaseDisk& d) {
       d.write("DIRFILE", "9        MSG\r\n");
       return d.make_immutable("DIRFILE");
     },
     53, banner_then_error(53),
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: the DIRFILE already "
     "there cannot be removed: immutable: it can be neither changed nor removed"},
    {"another user's DIRFILE in a sticky working directory of another user",
     [](CaseDisk& d) {
       d.write("DIRFILE", "9        MSG\r\n");
       std::string refused = d.make_sticky("");
       if (refused.empty()) refused = d.own_by_another("");
       if (refused.empty()) refused = d.own_by_another("DIRFILE");
       return refused;
     },
     53, banner_then_error(53),
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: the DIRFILE already "
     "there cannot be removed: the directory is sticky and the file belongs to another user"},
    {"a short message that must grow beyond the file size limit",
     [](CaseDisk& d) {
       d.remove("net/2.MSG");
       d.remove("net/3.MSG");
       d.write("net/1.MSG", "");
       return d.limit_file_size(179);
     },
     61, report_before_flagging("1.MSG") + "Error: 61 \r\n",
     "Disk full: C:\\NET\\1.MSG ({net/1.MSG}): beyond the file size limit"},
    {"a short message that must grow on a full disk",
     [](CaseDisk& d) {
       if (std::string refused = d.make_full("net"); !refused.empty()) return refused;
       d.write("net/1.MSG", patterned_bytes(500));
       d.write("net/2.MSG", "");
       d.write("net/3.MSG", patterned_bytes(500));
       return std::string();
     },
     61, report_before_flagging("3.MSG") + "Error: 61 \r\n",
     "Disk full: C:\\NET\\2.MSG ({net/2.MSG}): disk full"},
    {"no room under the file size limit for DIRFILE", [](CaseDisk& d) { return d.limit_file_size(0); },
     53, banner_then_error(53),
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: beyond the file size "
     "limit"},
    {"a mail directory the user may not search", [](CaseDisk& d) { return d.deny_search("net"); }, 75,
     banner_then_error(75),
     "Path/File access error: C:\\NET\\ ({net}): the mail directory could not be listed: its "
     "names can be read but not looked up (no search permission)"},
    {"a working directory the user may not write", [](CaseDisk& d) { return d.deny_writing(""); }, 53,
     banner_then_error(53),
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: permission denied by "
     "the host"},
    {"a message file the user may not write", [](CaseDisk& d) { return d.deny_writing("net/2.MSG"); },
     75, report_before_flagging("3.MSG") + "Error: 75 \r\n",
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): permission denied by the host; opened "
     "for reading only"},
    // No lock table: the dry run says it cannot tell, of every file, and
    // the run meets the lock when it takes its own.
    {"another program's lock that no lock table shows",
     [](CaseDisk& d) {
       std::string refused = d.lock_by_another("net/2.MSG", LockKind::exclusive);
       if (refused.empty()) refused = d.hide_locks();
       return refused;
     },
     70, report_before_flagging("3.MSG") + "Error: 70 \r\n",
     "Permission denied: C:\\NET\\2.MSG ({net/2.MSG}): locked by another process (exclusive lock)",
     0,
     "not foretold for C:\\NET\\1.MSG, C:\\NET\\2.MSG, C:\\NET\\3.MSG: another program's lock on "
     "it could not be told (no lock table could be read); a run may still be refused there"},
};

// A dry run's standard output with the names it writes taken out, and
// those names: they stand where the run's flagged line stands.
std::pair<std::string, std::vector<std::string>> names_taken_out(std::string out) {
  std::vector<std::string> names;
  const std::string spacer = "\r\n\r\r\n";
  std::size_t at = out.find(spacer);
  if (at != std::string::npos && out.find("Highest message: ") != std::string::npos) {
    at += spacer.size();
    for (std::size_t end; out.compare(at, 3, "C:\\") == 0 && (end = out.find("\r\n", at)) != std::string::npos;) {
      names.push_back(out.substr(at, end - at));
      out.erase(at, end + 2 - at);
    }
  }
  return {out, names};
}

// The run's output against its dry run's: the files the run flagged on
// `ran` are the names the dry run wrote, and all else is the same. The
// files it did not flag are as they were `before` it.
void expect_named_as_flagged(CaseDisk& ran, const std::map<std::string, std::string>& before,
                             std::string run_out, const std::string& dry_out) {
  std::vector<std::string> flagged;
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) {
    const std::string bytes = ran.exists(std::string("net/") + name) ? ran.read(std::string("net/") + name) : "";
    if (bytes.size() >= 180 && bytes[179] == 'X') {
      flagged.push_back(std::string("C:\\NET\\") + name);
    } else {
      // A file the run did not flag, it did not change either.
      EXPECT_EQ(bytes, before.at(name)) << name;
    }
  }
  const std::string flagged_line = "All Messages Now Flagged.\r\n";
  if (auto line = run_out.find(flagged_line); line != std::string::npos) run_out.erase(line, flagged_line.size());
  const auto [dry_rest, named] = names_taken_out(dry_out);
  EXPECT_EQ(named, flagged);
  EXPECT_EQ(dry_rest, run_out);
}

// The disk of a case: CONFIG.DOG and three message files, then the case.
std::unique_ptr<CaseDisk> disk_for(HostKind kind, const RefusalCase& c, std::string& refusal) {
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) disk->write(name, patterned_bytes(500));
  refusal = c.setup(*disk);
  if (refusal.empty()) refusal = disk->settle();
  return disk;
}

class RefusalsBeforeWriting
    : public ::testing::TestWithParam<std::tuple<HostKind, const RefusalCase*>> {};

TEST_P(RefusalsBeforeWriting, TheRunAndItsDryRunEndAlike) {
  const auto [kind, row] = GetParam();
  const RefusalCase& c = *row;
  std::string refusal;
  std::unique_ptr<CaseDisk> ran = disk_for(kind, c, refusal);
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  std::unique_ptr<CaseDisk> looked = disk_for(kind, c, refusal);
  if (!refusal.empty()) GTEST_SKIP() << refusal;

  std::map<std::string, std::string> ran_before;
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) {
    ran_before[name] = ran->exists(std::string("net/") + name) ? ran->read(std::string("net/") + name) : "";
  }
  const auto run = ran->run(ran->files(), refusal);
  if (!run) GTEST_SKIP() << refusal;
  std::map<std::string, std::string> before;
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG", "DIRFILE"}) {
    if (looked->exists(name)) before[name] = looked->read(name);
  }
  const auto dry = looked->run(looked->files(), refusal, RunMode::dry_run);
  if (!dry) GTEST_SKIP() << refusal;
  EXPECT_EQ(run->status, c.status) << run->err;
  EXPECT_EQ(run->out, c.out);
  EXPECT_EQ(run->err, "zandrel: " + ran->filled_in(c.said) + "\n");
  EXPECT_EQ(dry->status, c.dry_status.value_or(c.status)) << dry->err;
  const std::string& dry_said = c.dry_said.empty() ? c.said : c.dry_said;
  std::string dry_err = dry->err;
  if (!looked->tells_removal()) {
    // A disk that keeps no attribute that could keep DIRFILE has the dry
    // run say so as well; that line is the disk's, not the case's.
    const std::string untold = "zandrel: not foretold for C:\\DIRFILE: whether it can be removed";
    if (auto at = dry_err.find(untold); at != std::string::npos) {
      dry_err.erase(at, dry_err.find('\n', at) + 1 - at);
    }
  }
  EXPECT_EQ(dry_err, "zandrel: " + looked->filled_in(dry_said) + "\n");
  // Where it can tell, the dry run names what the run flagged, in the
  // place of its flagged line, and writes all else as the run does.
  if (!c.dry_status) expect_named_as_flagged(*ran, ran_before, run->out, dry->out);
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG", "DIRFILE"}) {
    EXPECT_EQ(looked->exists(name), before.contains(name)) << name;
    if (before.contains(name)) {
      EXPECT_EQ(looked->read(name), before[name]) << "the dry run wrote " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusalsBeforeWriting,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
