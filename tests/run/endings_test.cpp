// Every way a run can end in an error, as a user meets it: the setup that
// leads there, what standard output holds, the exit status, the line on
// standard error naming the error, the file and what the host found, and
// what is left on the disk. The same rows run over the real host on a
// temporary tree and over the memory host. Faults a disk here can make are
// real on the real host (a lock held by a second process, a file without
// write permission, a full tmpfs); the memory host makes them with its own
// entries and flags, under the same DOS rules. The others are injected into
// either host as the failure class it would report. A row that needs what a
// host cannot make is skipped there, with the reason. The read-only
// attribute has its own table, in read_only_files_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "base/error_numbers.h"
#include "support/case_disk.h"
#include "support/faulty_file_services.h"
#include "support/host_abilities.h"
#include "support/in_process.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// How much of standard output comes before the "Error:" line, which tells how far the run got.
// With nothing, the error line stands alone, as when CONFIG.DOG or a drive stops the run; banner
// adds the first line; spacer is the whole report that is printed before the first message file is
// flagged.
enum class Report { nothing, banner, spacer };

// One row of the table, filled by position, so the order of the fields matters: a row that sets a
// late field such as drive_c must spell out the ones before it. Rows leave out trailing fields
// that keep their defaults, and a new field belongs at the end with a default of its own.
struct EndingCase {
  const char* what;
  int status;
  Report report;
  // The diagnostic after "zandrel: "; {path} stands for the host path of the
  // entry at path below the top, {} for the top. Empty: only the error's
  // text is looked for.
  std::string said;
  // Sets the case up; gives why it cannot be here, or nothing.
  std::function<std::string(CaseDisk&)> setup = {};  // none: the three messages alone
  // Called after setup has succeeded and the disk is settled, so its faults meet the calls of the
  // run and not those that prepare the disk. It gets the disk as well, for a hook that changes
  // entries while the run is under way.
  std::function<void(FaultyFileServices&, CaseDisk&)> inject = {};  // none: no fault
  // A count and not a file number: 1 means that 1.MSG carries the flag and 2.MSG and 3.MSG do not.
  // A row whose fault strikes at 2.MSG has 1 here, and one that fails at 1.MSG or earlier has 0.
  int flagged = 0;                  // of 1.MSG to 3.MSG, how many from the first
  // Each character is one digit of a file name. Rows that turn 2.MSG into a directory, link or
  // pipe, or make it empty, use "13", since the comparison with 500 patterned bytes has no meaning
  // for it.
  std::string checked = "123";      // which of them are still message files to look at
  // Compared in both directions: a row that leaves this false fails if DIRFILE is still there, and
  // a row that sets it fails if DIRFILE is gone.
  bool dirfile_left = false;
  std::string mail_dir = "net";     // where the messages are afterwards
  std::string work_in = "";         // the working directory below the top
  std::string drive_c = "";         // C:'s root below the top
};

// The message files 1 to 3 on a disk made full or read-only first.
std::string messages_on(CaseDisk& disk, const std::string& refusal, bool second_empty) {
  // The caller's make_full or make_read_only_medium is evaluated as this argument, so the medium
  // is already changed when the writes below run. A refusal is handed on untouched, and the test
  // then skips the row.
  if (!refusal.empty()) return refusal;
  disk.write("net/1.MSG", patterned_bytes(500));
  // Flagging sets the byte at offset 179. In a file of 500 bytes that overwrites a byte in place,
  // which a full disk still allows; an empty file must first grow to 180 bytes, which it does not.
  // That is why 1.MSG is flagged in that row and the run ends at 2.MSG.
  disk.write("net/2.MSG", second_empty ? "" : patterned_bytes(500));
  disk.write("net/3.MSG", patterned_bytes(500));
  return {};
}

// Makes an inject function for the common case of one call failing on one file, so that a row can
// state the fault in a single expression. The disk is ignored.
std::function<void(FaultyFileServices&, CaseDisk&)> failing(FakeCall call, HostFailure failure,
                                                         const char* match) {
  // The closure outlives this call and copies the pointer match, not its text. The text must
  // therefore last as long as the table; the rows pass string literals, which do.
  return [=](FaultyFileServices& f, CaseDisk&) { f.fail(call, failure, match); };
}

// A working directory of 24 components of four characters below the top:
// with CONFIG.DOG after it, a full path would be too long for DOS.
const std::string kDeepDirectory = [] {
  std::string path;
  for (int i = 0; i < 24; ++i) path += "deep/";
  path.pop_back();
  return path;
}();

// The same path as the diagnostic shows it after C:\, with backslashes. It is called while kCases
// is being initialised, so kDeepDirectory has to be defined above that table.
std::string shown_deep_directory() {
  std::string shown = kDeepDirectory;
  for (char& c : shown) c = c == '/' ? '\\' : c;
  return shown;
}

// Entries the listing leaves out, and the line that counts them, said
// however the run ends.
std::string left_out_beside(CaseDisk& disk) {
  // Each of the three names breaks a different rule: nine characters before the dot, a plus sign,
  // and a dot at the start. The expected line gives .hid.MSG as its example though it is written
  // last, so the example does not follow the order of creation.
  disk.write("net/123456789.MSG", patterned_bytes(500));
  disk.write("net/1+2.MSG", patterned_bytes(500));
  disk.write("net/.hid.MSG", patterned_bytes(500));
  return {};
}
// Rows of kCases copy this text when the table is built. Objects of one source file are
// initialised in the order of their definitions, so this one must stay above the table.
const std::string kLeftOut =
    "3 entries of the mail directory that end in .MSG were not listed and not flagged: 3 names "
    "DOS cannot hold (.hid.MSG, ...)";

// The rows follow no order that the test relies on, since each gets a disk of its own. A row with
// an empty text for the diagnostic is still checked for its exit status, its standard output, the
// error's own text and a diagnostic of one line. Where the text is given, it must match to the
// last character.
const EndingCase kCases[] = {
    // The message files themselves.
    {"a directory among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a directory, not a regular file",
     [](CaseDisk& d) {
       // The test has already written a regular 2.MSG, so the name must be freed before an entry
       // of another kind can take it. The link and pipe rows below do the same.
       d.remove("net/2.MSG");
       d.make_directory("net/2.MSG");
       return std::string();
     },
     {}, 1, "13"},
    {"a symbolic link among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a symbolic link, not a regular file",
     [](CaseDisk& d) {
       d.remove("net/2.MSG");
       // The target exists and has the full size of a message, so the link would lead to a good
       // file. The row thus shows that the link itself is refused and not what lies behind it.
       d.write("elsewhere", patterned_bytes(500));
       return d.make_link("net/2.MSG", "elsewhere");
     },
     {}, 1, "13"},
    {"a named pipe among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a device, pipe or socket, not a "
     "regular file",
     [](CaseDisk& d) {
       d.remove("net/2.MSG");
       return d.make_pipe("net/2.MSG");
     },
     {}, 1, "13"},
    {"a message file the host's permissions keep from the run", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): permission denied by the host; "
     "opened for reading only",
     [](CaseDisk& d) { return d.deny_writing("net/2.MSG"); }, {}, 1},
    {"an exclusive lock of another process", 70, Report::spacer,
     "Permission denied: C:\\NET\\2.MSG ({net/2.MSG}): locked by another process (exclusive lock)",
     [](CaseDisk& d) { return d.lock_by_another("net/2.MSG", LockKind::exclusive); }, {}, 1},
    {"a shared lock of another process", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): locked by another process (shared "
     "lock); opened for reading only",
     [](CaseDisk& d) { return d.lock_by_another("net/2.MSG", LockKind::shared); }, {}, 1},
    {"a full disk where a short message must grow", 61, Report::spacer,
     "Disk full: C:\\NET\\2.MSG ({net/2.MSG}): disk full",
     [](CaseDisk& d) { return messages_on(d, d.make_full("net"), true); }, {}, 1, "13"},
    {"a read-only file system", 70, Report::spacer,
     "Permission denied: C:\\NET\\1.MSG ({net/1.MSG}): read-only file system",
     [](CaseDisk& d) { return messages_on(d, d.make_read_only_medium("net"), false); }},
    {"no memory for a file record", 7, Report::spacer, "",
     {}, failing(FakeCall::open, HostFailure::no_memory, "2.MSG"), 1},
    {"a write fault", 25, Report::spacer, "", {},
     failing(FakeCall::write, HostFailure::write_fault, "2.MSG"), 1},
    {"a disk full as the flag is written", 61, Report::spacer, "", {},
     failing(FakeCall::write, HostFailure::disk_full, "2.MSG"), 1},
    {"fewer bytes written than asked", 61, Report::spacer,
     "Disk full: C:\\NET\\2.MSG ({net/2.MSG}): the disk took 0 of the 1 byte written", {},
     [](FaultyFileServices& f, CaseDisk&) { f.write_nothing("2.MSG"); }, 1},
    {"the position cannot be set", 63, Report::spacer, "", {},
     failing(FakeCall::seek, HostFailure::other, "2.MSG"), 1},
    {"a write-protected medium", 70, Report::spacer, "", {},
     failing(FakeCall::open, HostFailure::write_protected, "1.MSG")},
    {"the drive is not ready", 71, Report::spacer, "", {},
     failing(FakeCall::open, HostFailure::drive_not_ready, "2.MSG"), 1},
    {"an unknown medium", 72, Report::spacer, "", {},
     failing(FakeCall::open, HostFailure::unknown_medium, "2.MSG"), 1},
    {"an unknown unit", 68, Report::spacer, "", {},
     failing(FakeCall::open, HostFailure::unknown_unit, "2.MSG"), 1},
    {"the mail directory vanished during the run", 76, Report::spacer, "",
     [](CaseDisk&) { return held_directory_removal(); },
     [](FaultyFileServices& f, CaseDisk& d) {
       // The hook acts on the close of 1.MSG, which puts the loss of the directory between two
       // message files: the first is flagged, and the second can no longer be reached. The result
       // of the move is dropped because a move that failed would show anyway, as a run that does
       // not end with 76.
       f.on_call = [&d](const std::string& call) {
         // What was flagged is kept aside to be looked at.
         if (call.rfind("close", 0) == 0 && call.find("1.MSG") != std::string::npos) {
           (void)d.move_away("net", "gone");
         }
       };
     },
     1, "123", false, "gone"},

    // Their names.
    {"a message name whose number is beyond the largest", 6, Report::banner,
     "Overflow: the message name 2E308.MSG begins with a number beyond the largest there is "
     "(about 1.8E+308)",
     [](CaseDisk& d) {
       // The name fits DOS, so it is listed, and its leading part is read as a number with an
       // exponent. The largest double is about 1.8E+308, so 2E308 overflows. No message is
       // flagged, though three good ones lie beside it.
       d.write("net/2E308.MSG", patterned_bytes(500));
       return std::string();
     }},
    {"a message name whose mark does not fit its number", 13, Report::banner,
     "Type mismatch: the message name 40000%.MSG ends its number with %, which marks a whole "
     "number from -32768 to 32767",
     [](CaseDisk& d) {
       // The % mark asks for a whole number of 16 bits, and 40000 is above 32767. Without the mark
       // the size of this number would be no trouble, so the row tests the mark and not the
       // overflow of the row above.
       d.write("net/40000%.MSG", patterned_bytes(500));
       return std::string();
     }},
    {"more message files than the table holds", 9, Report::banner,
     "Subscript out of range: C:\\NET\\ ({net}): the mail directory holds 501 message files, and "
     "at most 500 are flagged in one run: no message was flagged, and every run ends so until it "
     "holds at most 500; DIRFILE is left in the working directory, as the DOS program left it",
     [](CaseDisk& d) {
       // The numbers 4 to 501 add 498 files to the three already there, which makes 501, one more
       // than the table takes. They can be empty because the run ends before it flags a message.
       for (int i = 4; i <= 501; ++i) d.write("net/" + std::to_string(i) + ".MSG", "");
       return std::string();
     },
     {}, 0, "123", true},
    {"more message files than the table holds beside entries left out", 9, Report::banner,
     kLeftOut + "\nzandrel: Subscript out of range: C:\\NET\\ ({net}): the mail directory holds "
                "501 message files, and at most 500 are flagged in one run: no message was "
                "flagged, and every run ends so until it holds at most 500; DIRFILE is left in the "
                "working directory, as the DOS program left it",
     [](CaseDisk& d) {
       // Again 501 files that count; the three names added next are left out of the listing and do
       // not raise the number in the message. The line about them comes first. The second line
       // carries its own "zandrel: " in the expected text, because the test puts that prefix only
       // before the first.
       for (int i = 4; i <= 501; ++i) d.write("net/" + std::to_string(i) + ".MSG", "");
       return left_out_beside(d);
     },
     {}, 0, "123", true},

    // CONFIG.DOG.
    {"no CONFIG.DOG", 53, Report::nothing,
     "File not found: C:\\CONFIG.DOG ({CONFIG.DOG}): no such file; zandrel runs in the directory "
     "that holds the mail system's CONFIG.DOG",
     [](CaseDisk& d) {
       d.remove("CONFIG.DOG");
       return std::string();
     }},
    {"an empty CONFIG.DOG", 62, Report::nothing,
     "Input past end of file: C:\\CONFIG.DOG ({CONFIG.DOG}): the file is empty",
     [](CaseDisk& d) {
       d.write("CONFIG.DOG", "");
       return std::string();
     }},
    {"a CONFIG.DOG that begins with Ctrl-Z", 62, Report::nothing,
     "Input past end of file: C:\\CONFIG.DOG ({CONFIG.DOG}): the file begins with Ctrl-Z, which "
     "ends its text",
     [](CaseDisk& d) {
       // A usable MAIL line follows the Ctrl-Z, so the run would go on if the text were read past
       // it. The escape ends at the M, which is no hexadecimal digit; a letter from A to F there
       // would be taken into it.
       d.write("CONFIG.DOG", "\x1AMAIL C:\\NET\\\r\n");
       return std::string();
     }},
    {"a line of CONFIG.DOG too long for the text storage", 14, Report::nothing,
     "Out of string space: C:\\CONFIG.DOG ({CONFIG.DOG}): line 2 is too long for the text "
     "storage: a line and its copy must fit in 49152 bytes, which holds a line of about 24576 "
     "bytes",
     [](CaseDisk& d) {
       // A line of 30000 bytes and its copy need 60000, more than the 49152 there are. The first
       // line already names a good mail directory, so the row also shows that a later line can
       // still end the run.
       d.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n" + std::string(30000, 'x') + "\r\n");
       return std::string();
     }},
    {"a CONFIG.DOG that is a directory", 75, Report::nothing,
     "Path/File access error: C:\\CONFIG.DOG ({CONFIG.DOG}): a directory, not a regular file",
     [](CaseDisk& d) {
       d.remove("CONFIG.DOG");
       d.make_directory("CONFIG.DOG");
       return std::string();
     }},
    {"a CONFIG.DOG locked by another process", 70, Report::nothing,
     "Permission denied: C:\\CONFIG.DOG ({CONFIG.DOG}): locked by another process (exclusive "
     "lock)",
     [](CaseDisk& d) { return d.lock_by_another("CONFIG.DOG", LockKind::exclusive); }},
    {"a CONFIG.DOG that is a symbolic link to a file that is gone", 53, Report::nothing,
     "File not found: C:\\CONFIG.DOG ({CONFIG.DOG}): a symbolic link to {fido/CONFIG.DOG}, which "
     "does not exist",
     [](CaseDisk& d) {
       d.remove("CONFIG.DOG");
       // Nothing is made at fido/CONFIG.DOG, so the link leads nowhere. The run reports a file not
       // found, 53, and not the access error that a link among the messages gives.
       return d.make_link("CONFIG.DOG", "fido/CONFIG.DOG");
     }},
    {"a CONFIG.DOG that is a loop of symbolic links", 75, Report::nothing,
     "Path/File access error: C:\\CONFIG.DOG ({CONFIG.DOG}): too many levels of symbolic links",
     [](CaseDisk& d) {
       d.remove("CONFIG.DOG");
       // The first link is made while its target does not exist yet; the second closes the loop.
       // Both are needed, so a refusal of either one skips the row.
       const std::string refused = d.make_link("CONFIG.DOG", "LOOP.DOG");
       return refused.empty() ? d.make_link("LOOP.DOG", "CONFIG.DOG") : refused;
     }},
    {"a mail directory path too long for the listing command", 5, Report::nothing,
     "Illegal function call: mail directory path C:\\" + std::string(102, 'N') +
         "\\ has 106 characters; at most 105 fit",
     [](CaseDisk& d) {
       d.write("CONFIG.DOG", "MAIL C:\\" + std::string(102, 'N') + "\\\r\n");
       return std::string();
     }},

    // The working directory and the drives.
    {"a working directory deeper than DOS names reach", 64, Report::nothing,
     "Bad file name: CONFIG.DOG ({" + kDeepDirectory + "/CONFIG.DOG}): the current directory C:\\" +
         shown_deep_directory() +
         " has 122 characters, and with CONFIG.DOG after it the full path would have 133; DOS "
         "holds at most 129",
     [](CaseDisk& d) {
       // A good CONFIG.DOG lies in the deep directory itself, so the length of its path is the
       // only thing that can stop the run.
       d.write(kDeepDirectory + "/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
       return std::string();
     },
     {}, 0, "123", false, "net", kDeepDirectory},
    {"a working directory removed before the start", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: the working directory {work} was removed before zandrel "
     "could take it",
     [](CaseDisk& d) {
       // The directory has to exist before it can be taken away, and the row's working directory
       // is this same "work". The removal comes before the run starts, unlike a directory that
       // vanishes while the run is busy.
       d.make_directory("work");
       return d.remove_working_directory();
     },
     {}, 0, "123", false, "net", "work"},
    // What the line says of the setting is in the rows of the settings.
    {"drive C: elsewhere than the working directory", 68, Report::nothing, "",
     [](CaseDisk& d) {
       // C: is rooted in this new directory while the run works at the top, which lies outside it.
       // The working directory is then on no drive, although the drive itself is there.
       d.make_directory("elsewhere");
       return std::string();
     },
     {}, 0, "123", false, "net", "", "elsewhere"},
    {"a drive setting that is not absolute", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C=fido is not an absolute path",
     [](CaseDisk& d) { return d.set_drive('C', "fido"); }},
    {"a drive setting that names nothing", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/nope was not found",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("") + "/nope"); }},
    {"a drive setting that names a file", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={CONFIG.DOG} is not a directory",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("CONFIG.DOG")); }},
    {"a drive setting whose path runs through a file", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={CONFIG.DOG}/sub is not a directory",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("CONFIG.DOG") + "/sub"); }},
    {"an empty drive setting", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C is set to nothing",
     [](CaseDisk& d) { return d.set_drive('C', ""); }},
    {"a drive setting that is a loop of symbolic links", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/loop1 runs through symbolic links that "
     "lead to one another",
     [](CaseDisk& d) {
       std::string refusal = d.make_link("loop1", "loop2");
       if (refusal.empty()) refusal = d.make_link("loop2", "loop1");
       return refusal.empty() ? d.set_drive('C', d.host_path("") + "/loop1") : refusal;
     }},
    {"a drive that does not hold the working directory", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: the working directory {} is on no drive "
     "(ZANDREL_DRIVE_C={net} does not hold it)",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("net")); }},

    {"the free space of the mail directory's drive cannot be read", 57, Report::banner,
     "Device I/O error: C:\\ ({}): the free space of its drive could not be read: the device "
     "failed",
     {}, failing(FakeCall::room, HostFailure::hardware_fault, "C:\\")},

    // DIRFILE.
    {"a working directory the run cannot write", 53, Report::banner,
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: permission denied by "
     "the host",
     [](CaseDisk& d) { return d.deny_writing(""); }},
    {"a working directory whose entries are never removed", 53, Report::banner,
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: the directory is "
     "append-only: nothing in it can be removed",
     [](CaseDisk& d) { return d.make_append_only(""); }},
    {"a DIRFILE that is a directory, beside entries left out", 53, Report::banner,
     kLeftOut + "\nzandrel: File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be "
                "written: the DIRFILE already there cannot be removed: a directory, not a "
                "regular file",
     [](CaseDisk& d) {
       // The name is taken by a directory, which the run must not remove to make room for its own
       // file. It is still there afterwards, so the row expects DIRFILE to be left; the check asks
       // only whether the name exists.
       d.make_directory("DIRFILE");
       return left_out_beside(d);
     },
     {}, 0, "123", true},
    {"DIRFILE could not be written", 53, Report::banner, "", {},
     failing(FakeCall::replace, HostFailure::disk_full, "DIRFILE")},
    {"the disk fails a read of DIRFILE", 57, Report::banner, "", {},
     failing(FakeCall::read, HostFailure::hardware_fault, "DIRFILE"), 0, "123", true},
    {"DIRFILE cannot be deleted", 75, Report::banner, "", {},
     failing(FakeCall::remove, HostFailure::access_denied, "DIRFILE"), 0, "123", true},
};

// The second parameter is a pointer into kCases, which lives as long as the program, so the rows
// are not copied for each host.
class Endings : public ::testing::TestWithParam<std::tuple<HostKind, const EndingCase*>> {};

// Runs one row on one host. The good disk comes first, then the row's changes, then settling, then
// the faults, then the run. Any step that the host cannot do gives a reason and skips the row, so
// a skipped row says nothing about the program.
TEST_P(Endings, EachEndingIsReportedAsItWas) {
  const auto [kind, row] = GetParam();
  const EndingCase& c = *row;
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind, c.drive_c, c.work_in);
  disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) {
    disk->write(name, patterned_bytes(500));
  }
  // Setup runs on a disk that would give a good run, so a row only has to spoil one thing. The
  // function may be empty, and calling an empty std::function would throw, hence the test before
  // it.
  std::string refusal = c.setup ? c.setup(*disk) : std::string();
  if (refusal.empty()) refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  FaultyFileServices faulty(disk->files());
  if (c.inject) c.inject(faulty, *disk);
  // Without an outcome the reason is put into refusal, which is empty up to here.
  const std::optional<InProcessOutcome> outcome = disk->run(faulty, refusal);
  if (!outcome) GTEST_SKIP() << refusal;

  EXPECT_EQ(outcome->status, c.status);
  const std::string line = "Error: " + std::to_string(c.status) + " \r\n";
  switch (c.report) {
    case Report::nothing: EXPECT_EQ(outcome->out, line); break;
    case Report::banner: EXPECT_EQ(outcome->out, banner_line() + line); break;
    // The argument is the last message file of the row and not the one that failed: the whole
    // report is printed before flagging begins, so it is the same whether 1.MSG or 2.MSG stops the
    // run.
    case Report::spacer: EXPECT_EQ(outcome->out, report_before_flagging("3.MSG") + line); break;
  }
  if (c.said.empty()) {
    // The exit status is the error number itself, so the expected text can be looked up from it.
    // Only the start of the line is compared, and the next check makes sure that nothing follows
    // on a second line.
    const std::string start = "zandrel: " + std::string(error_text(static_cast<ErrorNumber>(c.status)));
    EXPECT_EQ(outcome->err.rfind(start, 0), 0u) << outcome->err;
    EXPECT_TRUE(one_plain_line(outcome->err)) << outcome->err;
  } else {
    EXPECT_EQ(outcome->err, "zandrel: " + disk->filled_in(c.said) + "\n");
  }
  EXPECT_EQ(disk->exists("DIRFILE"), c.dirfile_left);
  for (char digit : c.checked) {
    // The digit is a char and is appended as a character, so '2' gives net/2.MSG.
    const std::string name = c.mail_dir + "/" + digit + ".MSG";
    const std::string bytes = disk->read(name);
    const bool flagged = digit - '0' <= c.flagged;
    std::string expected = patterned_bytes(500);
    // The flag is one byte, at offset 179. Comparing the whole file shows that no other byte was
    // changed, and for a file that was not reached it shows that none was.
    if (flagged) expected[179] = 'X';
    if (bytes.size() != 500) {
      // The one a full disk kept from growing: still empty.
      EXPECT_EQ(bytes, "") << name;
      continue;
    }
    EXPECT_EQ(bytes, expected) << name;
  }
  EXPECT_FALSE(outcome->watch_left);
}

// Each row is run once on the memory host and once on the real one. The name is made from both
// parameters, because test names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Endings,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
