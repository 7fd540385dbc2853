// The line on standard error when a run ends with an error: the error's
// text, the file, and the reason the host found, for each reason a user
// meets; standard output stays the report as it always was. The table runs
// over the real host on a temporary tree and over the memory host, the
// same rows; a row that needs what a host cannot make is skipped there,
// with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

#include "support/case_disk.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// Runs one table of failing setups over each host and compares exit status, standard output and
// standard error exactly. Every row starts from a new disk holding a plain CONFIG.DOG and messages
// 1 to 3, which the row's setup then alters before the disk is settled and the run made. A reason
// for not running travels back as a non-empty string and turns the row into a printed skip. The
// enum says how far standard output had got before the error line: not begun, the banner, or the
// report up to flagging.
enum class Report { nothing, banner, spacer };

// Rows fill this by position, so the order of the fields matters; work_in stands last with a
// default so that rows run at the top can leave it out.
struct DiagnosticCase {
  const char* what;
  // Checked twice: as the status the run ends with and as the number in the "Error:" line on
  // standard output.
  int status;
  Report report;
  // The diagnostic after "zandrel: "; {path} stands for the host path of the
  // entry at path below the top, {} for the top.
  std::string said;
  // Sets the case up; gives why it cannot be here, or nothing.
  std::function<std::string(CaseDisk&)> setup;
  // The directory the run works in, below the top.
  std::string work_in = "";
};

// A working directory of 24 components of four characters below the top:
// with CONFIG.DOG after it, a full path would be too long for DOS.
const std::string kDeepDirectory = [] {
  // Each round adds five characters, 120 in all, and dropping the last slash leaves 119. With
  // "C:\" before it that is the 122 characters the row expects, and "\CONFIG.DOG" adds 11 to make
  // 133.
  std::string path;
  for (int i = 0; i < 24; ++i) path += "deep/";
  path.pop_back();
  return path;
}();

// `text` with each {path} replaced by how the disk's host names it.
std::string filled_in(std::string text, CaseDisk& disk) {
  // The search starts again at the front after each replacement and ends when no '{' is left, so
  // the host paths put in must not hold one themselves.
  for (std::size_t open; (open = text.find('{')) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    // For "{net/2.MSG}" at position 0, close is 10: eleven characters are replaced and the nine
    // between the braces are looked up. "{}" looks up an empty path.
    text.replace(open, close + 1 - open, disk.host_path(text.substr(open + 1, close - open - 1)));
  }
  return text;
}

// The message files 1 to 3 on a disk made full or read-only first.
std::string messages_on(CaseDisk& disk, const std::string& refusal, bool second_empty) {
  // The refusal is an argument, so the disk has already been limited, or has declined to be,
  // before anything is written here.
  if (!refusal.empty()) return refusal;
  disk.write("net/1.MSG", patterned_bytes(500));
  // An empty 2.MSG has to grow to be flagged, while 1.MSG already has its bytes; that is why the
  // full disk is met at the second message and not the first.
  disk.write("net/2.MSG", second_empty ? "" : patterned_bytes(500));
  disk.write("net/3.MSG", patterned_bytes(500));
  return {};
}

// The deep directory row reads kDeepDirectory while this table is being initialized, so that
// constant must stay above it in this file.
const DiagnosticCase kCases[] = {
    {"a read-only message file", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): read-only file (no write permission)",
     [](CaseDisk& d) {
       d.make_read_only("net/2.MSG");
       return std::string();
     }},
    {"a directory among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a directory, not a regular file",
     [](CaseDisk& d) {
       // The test has already written 2.MSG as a regular file, and a directory cannot take a name
       // in use.
       d.remove("net/2.MSG");
       d.make_directory("net/2.MSG");
       return std::string();
     }},
    {"a symbolic link among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a symbolic link, not a regular file",
     [](CaseDisk& d) {
       d.remove("net/2.MSG");
       // The target is an ordinary message of full length, which leaves the link itself as the
       // only cause.
       d.write("elsewhere", patterned_bytes(500));
       return d.make_link("net/2.MSG", "elsewhere");
     }},
    {"a named pipe among the messages", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): a device, pipe or socket, not a "
     "regular file",
     [](CaseDisk& d) {
       d.remove("net/2.MSG");
       return d.make_pipe("net/2.MSG");
     }},
    {"a message file the host's permissions keep from the run", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): permission denied by the host; "
     "opened for reading only",
     [](CaseDisk& d) { return d.deny_writing("net/2.MSG"); }},
    {"an exclusive lock of another process", 70, Report::spacer,
     "Permission denied: C:\\NET\\2.MSG ({net/2.MSG}): locked by another process (exclusive lock)",
     [](CaseDisk& d) { return d.lock_by_another("net/2.MSG", LockKind::exclusive); }},
    {"a shared lock of another process", 75, Report::spacer,
     "Path/File access error: C:\\NET\\2.MSG ({net/2.MSG}): locked by another process (shared "
     "lock); opened for reading only",
     [](CaseDisk& d) { return d.lock_by_another("net/2.MSG", LockKind::shared); }},
    {"a full disk", 61, Report::spacer, "Disk full: C:\\NET\\2.MSG ({net/2.MSG}): disk full",
     [](CaseDisk& d) { return messages_on(d, d.make_full("net"), true); }},
    {"a read-only file system", 70, Report::spacer,
     "Permission denied: C:\\NET\\1.MSG ({net/1.MSG}): read-only file system",
     [](CaseDisk& d) { return messages_on(d, d.make_read_only_medium("net"), false); }},
    {"a working directory the run cannot write", 53, Report::banner,
     "File not found: C:\\DIRFILE ({DIRFILE}): DIRFILE could not be written: permission denied by "
     "the host",
     [](CaseDisk& d) { return d.deny_writing(""); }},
    {"more message files than the table holds", 9, Report::banner,
     "Subscript out of range: C:\\DIRFILE: the mail directory holds 501 message files; at most 500 "
     "are flagged in one run",
     [](CaseDisk& d) {
       // Messages 1 to 3 exist already, so 498 more make 501, one above the limit. They can be
       // empty because the run ends before flagging.
       for (int i = 4; i <= 501; ++i) d.write("net/" + std::to_string(i) + ".MSG", "");
       return std::string();
     }},
    {"a CONFIG.DOG that is a loop of symbolic links", 75, Report::nothing,
     "Path/File access error: C:\\CONFIG.DOG ({CONFIG.DOG}): too many levels of symbolic links",
     [](CaseDisk& d) {
       d.remove("CONFIG.DOG");
       const std::string refused = d.make_link("CONFIG.DOG", "LOOP.DOG");
       // The second link closes the loop, and is tried only if the first could be made; either
       // refusal becomes the reason for the skip.
       return refused.empty() ? d.make_link("LOOP.DOG", "CONFIG.DOG") : refused;
     }},
    {"a drive setting that is not absolute", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C=fido is not an absolute path",
     [](CaseDisk& d) { return d.set_drive('C', "fido"); }},
    {"a drive setting that names nothing", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/nope was not found",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("") + "/nope"); }},
    {"a drive setting that names a file", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={CONFIG.DOG} is not a directory",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("CONFIG.DOG")); }},
    {"a drive that does not hold the working directory", 68, Report::nothing,
     "Device unavailable: CONFIG.DOG: the working directory {} is on no drive "
     "(ZANDREL_DRIVE_C={net} does not hold it)",
     [](CaseDisk& d) { return d.set_drive('C', d.host_path("net")); }},
    {"a message name whose number is beyond the largest", 6, Report::banner,
     "Overflow: the message name 2E308.MSG begins with a number beyond the largest there is "
     "(about 1.8E+308)",
     [](CaseDisk& d) {
       d.write("net/2E308.MSG", patterned_bytes(500));
       return std::string();
     }},
    {"a message name whose mark does not fit its number", 13, Report::banner,
     "Type mismatch: the message name 40000%.MSG ends its number with %, which marks a whole "
     "number from -32768 to 32767",
     [](CaseDisk& d) {
       d.write("net/40000%.MSG", patterned_bytes(500));
       return std::string();
     }},
    {"a line of CONFIG.DOG too long for the text storage", 14, Report::nothing,
     "Out of string space: C:\\CONFIG.DOG ({CONFIG.DOG}): line 2 is too long for the text "
     "storage: a line and its copy must fit in 49152 bytes, which holds a line of about 24576 "
     "bytes",
     [](CaseDisk& d) {
       // The 30000 characters would fit once in 49152 bytes, but the line and its copy need about
       // 60000. The valid first line makes the expected line number 2.
       d.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n" + std::string(30000, 'x') + "\r\n");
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
       // The hex escape stops at M, which is no hex digit; a following digit or letter from A to F
       // would be taken into it.
       d.write("CONFIG.DOG", "\x1AMAIL C:\\NET\\\r\n");
       return std::string();
     }},
    {"a working directory deeper than DOS names reach", 64, Report::nothing,
     "Bad file name: CONFIG.DOG: the current directory C:\\" + [] {
       std::string shown = kDeepDirectory;
       for (char& c : shown) c = c == '/' ? '\\' : c;
       return shown;
     }() + " has 122 characters, and with CONFIG.DOG after it the full path would have 133; DOS "
           "holds at most 129",
     [](CaseDisk& d) {
       d.make_directory(kDeepDirectory);
       // CONFIG.DOG does exist in the deep directory, so a missing file cannot be what ends the
       // run.
       d.write(kDeepDirectory + "/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
       return std::string();
     },
     kDeepDirectory},
    {"a mail directory path too long for the listing command", 5, Report::nothing,
     "Illegal function call: mail directory path C:\\" + std::string(102, 'N') +
         "\\ has 106 characters; at most 105 fit",
     [](CaseDisk& d) {
       // "C:\" is 3 characters, the name 102 and the closing backslash 1: 106, just one over the
       // limit.
       d.write("CONFIG.DOG", "MAIL C:\\" + std::string(102, 'N') + "\\\r\n");
       return std::string();
     }},
};

class Diagnostics : public ::testing::TestWithParam<HostKind> {};

TEST_P(Diagnostics, EachCauseIsSaidOnStandardError) {
  for (const DiagnosticCase& c : kCases) {
    // One test walks the whole table, so this names the row in a failure; the checks below do not
    // stop the loop, and later rows still run.
    SCOPED_TRACE(c.what);
    std::unique_ptr<CaseDisk> disk = CaseDisk::make(GetParam(), "", c.work_in);
    disk->write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
    for (const char* name : {"net/1.MSG", "net/2.MSG", "net/3.MSG"}) {
      disk->write(name, patterned_bytes(500));
    }
    std::string skipped = c.setup(*disk);
    // Settling follows the row's changes and comes before the run; it is left out when setup has
    // already given a reason.
    if (skipped.empty()) skipped = disk->settle();
    std::optional<InProcessOutcome> outcome;
    if (skipped.empty()) outcome = disk->run(disk->host(), skipped);
    // No outcome covers a refused setup, a refused settling and a run that could not be made.
    if (!outcome) {
      std::cout << "skipped (" << c.what << "): " << skipped << "\n";
      continue;
    }
    EXPECT_EQ(outcome->status, c.status);
    const std::string line = "Error: " + std::to_string(c.status) + " \r\n";
    switch (c.report) {
      case Report::nothing: EXPECT_EQ(outcome->out, line); break;
      case Report::banner: EXPECT_EQ(outcome->out, "Zandrel V4.3\r\n" + line); break;
      // The expected report names 3.MSG as the highest message, so a row with this value must keep
      // that file the highest.
      case Report::spacer: EXPECT_EQ(outcome->out, report_before_flagging("3.MSG") + line); break;
    }
    // The paths come from the disk the row ran on, so they are filled in while it still exists.
    // This line ends in a bare newline, unlike the CR LF on standard output.
    EXPECT_EQ(outcome->err, "zandrel: " + filled_in(c.said, *disk) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Diagnostics, ::testing::Values(HostKind::memory, HostKind::real),
                         [](const auto& info) { return host_kind_name(info.param); });

}  // namespace
}  // namespace zandrel
