// Every error number a run can reach: the setup that reaches it, what
// standard output holds, the exit status, and what is left on the disk. The
// table runs over the real host on a temporary tree and over the memory
// host. Faults a disk here can make are real on the real host (a lock held
// by a second process, a file without write permission); the memory host
// stands in for them with its flags. The others are injected into either
// host as the failure class it would report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "base/error_numbers.h"
#include "support/case_disk.h"
#include "support/faulty_host_files.h"
#include "support/host_abilities.h"
#include "support/in_process.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// How far standard output gets before the error line, as the test compares it: only the error
// line, the program's banner and then the error line, or the whole report that precedes flagging
// and then the error line. A fault met while flagging falls under the last, whichever message file
// it strikes.
enum class ReportUpTo { nothing, banner, spacer };

// One row of the table. Rows fill the fields by position, so a new field belongs at the end with a
// default, or each row must change with it.
struct FaultCase {
  const char* what;
  int number;
  ReportUpTo report;
  bool dirfile_left;
  int flagged;  // 1.MSG to 3.MSG: how many, from the first, carry the flag
  // Runs once the usual CONFIG.DOG and the three message files exist, so a row can replace, remove
  // or add to them.
  std::function<void(CaseDisk&)> prepare = [](CaseDisk&) {};
  // Acts on the wrapper around the host, after prepare has changed the disk beneath it.
  std::function<void(FaultyHostFiles&, CaseDisk&)> inject = [](FaultyHostFiles&, CaseDisk&) {};
  // Where the test looks for the message files after the run. It does not change CONFIG.DOG, which
  // still names NET.
  const char* mail_dir = "net";
  // A row that sets this writes its own CONFIG.DOG there, because the test puts the usual one at
  // the top of the tree.
  std::string work_in = "";  // the working directory below the top of the tree
  std::string drive_c = "";  // C:'s root below the top of the tree
  // Why the host cannot show the case, or nothing.
  std::function<std::string()> unless = [] { return std::string(); };
};

// Thirteen levels of nine characters, slash included, make 117 characters. It must stay above the
// table, which copies it during initialisation: within one source file, objects like these are
// initialised in the order they are defined.
const std::string kDeep = [] {
  std::string deep;
  for (int i = 0; i < 13; ++i) deep += "dddddddd/";
  return deep;
}();

// Where a row gives {} for prepare or inject, the function is empty; the do-nothing default
// applies only to fields left off the end. Lengths are built to the character: in the first row
// "C:\" and 103 letters make the 106 of its title.
const FaultCase kCases[] = {
    {"mail directory path of 106 characters", 5, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.write("CONFIG.DOG", "MAIL C:\\" + std::string(103, 'N') + "\r\n"); }},
    {"a leading number beyond a double", 6, ReportUpTo::banner, false, 0,
     [](CaseDisk& d) { d.write("net/2E308.MSG", patterned_bytes(500)); }},
    {"no memory for a file record", 7, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::open, HostFailure::no_memory, "2.MSG"); }},
    {"a 501st message file", 9, ReportUpTo::banner, true, 0,
     [](CaseDisk& d) {
       // Numbers 4 to 501 add 498 files to the three already there, which makes 501.
       for (int i = 4; i <= 501; ++i) d.write("net/" + std::to_string(i) + ".MSG", "");
     }},
    {"a trailing mark that does not fit", 13, ReportUpTo::banner, false, 0,
     [](CaseDisk& d) { d.write("net/40000%.MSG", patterned_bytes(500)); }},
    {"a CONFIG.DOG line beyond the text storage", 14, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.write("CONFIG.DOG", std::string(30000, 'M') + "\r\n"); }},
    {"write fault", 25, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::write, HostFailure::write_fault, "2.MSG"); }},
    {"no CONFIG.DOG", 53, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.remove("CONFIG.DOG"); }},
    {"DIRFILE could not be written", 53, ReportUpTo::banner, false, 0, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::replace, HostFailure::disk_full, "DIRFILE"); }},
    {"the disk fails a read of DIRFILE", 57, ReportUpTo::banner, true, 0, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::read, HostFailure::hardware_fault, "DIRFILE"); }},
    {"a disk full as the flag is written", 61, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::write, HostFailure::disk_full, "2.MSG"); }},
    {"fewer bytes written than asked", 61, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.write_nothing("2.MSG"); }},
    {"an empty CONFIG.DOG", 62, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.write("CONFIG.DOG", ""); }},
    {"a CONFIG.DOG that is a directory", 75, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) {
       // The usual CONFIG.DOG is already there as a file, so it goes before a directory takes its
       // name.
       d.remove("CONFIG.DOG");
       d.make_directory("CONFIG.DOG");
     }},
    {"a CONFIG.DOG locked by another process", 70, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { (void)d.lock_by_another("CONFIG.DOG", LockKind::exclusive); }},
    {"the position cannot be set", 63, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::seek, HostFailure::other, "2.MSG"); }},
    {"a working directory too deep for a full path", 64, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.write(kDeep + "CONFIG.DOG", "MAIL C:\\NET\\\r\n"); }, {}, "net", kDeep},
    {"drive C: elsewhere than the working directory", 68, ReportUpTo::nothing, false, 0,
     [](CaseDisk& d) { d.make_directory("elsewhere"); }, {}, "net", "", "elsewhere"},
    {"a message file locked by another process", 70, ReportUpTo::spacer, false, 1,
     [](CaseDisk& d) { d.lock_by_another("net/2.MSG", LockKind::exclusive); }},
    {"a write-protected medium", 70, ReportUpTo::spacer, false, 0, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::open, HostFailure::write_protected, "1.MSG"); }},
    {"the drive is not ready", 71, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::open, HostFailure::drive_not_ready, "2.MSG"); }},
    {"an unknown medium", 72, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::open, HostFailure::unknown_medium, "2.MSG"); }},
    {"an unknown unit", 68, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::open, HostFailure::unknown_unit, "2.MSG"); }},
    {"a read-only message file", 75, ReportUpTo::spacer, false, 1,
     [](CaseDisk& d) { d.make_read_only("net/2.MSG"); }},
    {"DIRFILE cannot be deleted", 75, ReportUpTo::banner, true, 0, {},
     [](FaultyHostFiles& f, CaseDisk&) { f.fail(FakeCall::remove, HostFailure::access_denied, "DIRFILE"); }},
    {"the mail directory vanished during the run", 76, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, CaseDisk& d) {
       // The directory moves as 1.MSG is closed, so that file already carries its flag and 2.MSG
       // is the first not to be found. This is why the row expects one flagged file and looks for
       // all three under "gone".
       f.on_call = [&d](const std::string& call) {
         // What was flagged is kept aside to be looked at.
         if (call.rfind("close", 0) == 0 && call.find("1.MSG") != std::string::npos) {
           (void)d.move_away("net", "gone");
         }
       };
     },
     "gone", "", "", held_directory_removal},
};

class FaultMatrix : public ::testing::TestWithParam<HostKind> {};

// All rows run inside one test per host, each on a fresh disk, so that what one fault leaves
// cannot reach the next row.
TEST_P(FaultMatrix, EveryReachableErrorNumber) {
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Only the real host can refuse a row; the memory host runs them all.
    if (const std::string refused = GetParam() == HostKind::real ? c.unless() : ""; !refused.empty()) {
      std::cout << "skipped (" << c.what << "): " << refused << "\n";
      // Goes on to the next row, where GTEST_SKIP would leave the test and drop the rows that
      // remain.
      continue;
    }
    std::unique_ptr<CaseDisk> disk = CaseDisk::make(GetParam(), c.drive_c, c.work_in);
    disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
    for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) {
      disk->write(name, patterned_bytes(500));
    }
    // Calling an empty std::function throws, and rows that give {} hold one.
    if (c.prepare) c.prepare(*disk);
    FaultyHostFiles faulty(disk->host());
    if (c.inject) c.inject(faulty, *disk);
    const InProcessOutcome outcome = run_over(faulty);

    EXPECT_EQ(outcome.status, c.number);
    // The number is followed by a space before the line end, as in "Error: 53 ".
    const std::string line = "Error: " + std::to_string(c.number) + " \r\n";
    switch (c.report) {
      case ReportUpTo::nothing: EXPECT_EQ(outcome.out, line); break;
      case ReportUpTo::banner: EXPECT_EQ(outcome.out, "Zandrel V4.3\r\n" + line); break;
      case ReportUpTo::spacer:
        // 3.MSG is the highest message in each row that gets this far, even where the fault
        // strikes 1.MSG or 2.MSG.
        EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + line);
        break;
    }
    EXPECT_NE(outcome.err.find(error_text(static_cast<ErrorNumber>(c.number))), std::string::npos);
    EXPECT_EQ(disk->exists("DIRFILE"), c.dirfile_left);
    for (int i = 1; i <= 3; ++i) {
      // Read through the disk and not through the faulty wrapper, so the injected faults play no
      // part in the check.
      const std::string bytes = disk->read(std::string(c.mail_dir) + "/" + std::to_string(i) + ".MSG");
      // The flag replaces a byte in place, so a file keeps its 500 bytes whether or not it was
      // flagged.
      EXPECT_EQ(bytes.size(), 500u) << i << ".MSG";
      // The flag is an X at offset 179. With flagged at 1, 1.MSG must have it and 2.MSG and 3.MSG
      // must not; with 0, none may. The size is tested first so that a short or missing file fails
      // the check instead of being indexed past its end.
      EXPECT_EQ(bytes.size() > 179 && bytes[179] == 'X', i <= c.flagged) << i << ".MSG";
    }
    EXPECT_FALSE(outcome.watch_left);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, FaultMatrix, ::testing::Values(HostKind::memory, HostKind::real),
                         [](const auto& info) { return host_kind_name(info.param); });

}  // namespace
}  // namespace zandrel
