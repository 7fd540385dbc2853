// Every error number a run on Linux can reach: the setup that reaches it,
// what standard output holds, the exit status, and what is left on disk.
// Faults a disk here can make are real; the others are injected into the
// host as the errno it would report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "run/run.h"
#include "support/fake_keyboard.h"
#include "support/faulty_host_files.h"
#include "support/host_fixture.h"
#include "support/lock_holder.h"
#include "support/null_console.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

enum class ReportUpTo { nothing, banner, spacer };

struct FaultSetup {
  const TempTree& tree;
  HostSettings settings;
  std::vector<std::unique_ptr<LockHolder>> locks;
};

struct FaultCase {
  const char* what;
  int number;
  ReportUpTo report;
  bool dirfile_left;
  int flagged;  // 1.MSG to 3.MSG: how many, from the first, carry the flag
  std::function<void(FaultSetup&)> prepare = [](FaultSetup&) {};
  std::function<void(FaultyHostFiles&, const TempTree&)> inject = [](FaultyHostFiles&,
                                                                    const TempTree&) {};
  const char* mail_dir = "net";
};


const FaultCase kCases[] = {
    {"mail directory path of 106 characters", 5, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) { s.tree.write("CONFIG.DOG", "MAIL C:\\" + std::string(103, 'N') + "\r\n"); }},
    {"a leading number beyond a double", 6, ReportUpTo::banner, false, 0,
     [](FaultSetup& s) { s.tree.write("net/2E308.MSG", patterned_bytes(500)); }},
    {"no memory for a file record", 7, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::open, ENOMEM, "2.MSG"); }},
    {"a 501st message file", 9, ReportUpTo::banner, true, 0,
     [](FaultSetup& s) {
       for (int i = 4; i <= 501; ++i) s.tree.write("net/" + std::to_string(i) + ".MSG", "");
     }},
    {"a trailing mark that does not fit", 13, ReportUpTo::banner, false, 0,
     [](FaultSetup& s) { s.tree.write("net/40000%.MSG", patterned_bytes(500)); }},
    {"a CONFIG.DOG line beyond the text storage", 14, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) { s.tree.write("CONFIG.DOG", std::string(30000, 'M') + "\r\n"); }},
    {"write fault", 25, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::write, EIO, "2.MSG"); }},
    {"no CONFIG.DOG", 53, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) { std::filesystem::remove(s.tree / "CONFIG.DOG"); }},
    {"DIRFILE could not be written", 53, ReportUpTo::banner, false, 0, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::replace, ENOSPC, "DIRFILE"); }},
    {"the disk fails a read of DIRFILE", 57, ReportUpTo::banner, true, 0, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::read, EIO, "DIRFILE"); }},
    {"a disk full as the flag is written", 61, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::write, ENOSPC, "2.MSG"); }},
    {"fewer bytes written than asked", 61, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::write, 0, "2.MSG"); }},
    {"an empty CONFIG.DOG", 62, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) { s.tree.write("CONFIG.DOG", ""); }},
    {"the position cannot be set", 63, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::seek, EINVAL, "2.MSG"); }},
    {"a working directory too deep for a full path", 64, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) {
       std::string deep;
       for (int i = 0; i < 13; ++i) deep += "dddddddd/";
       s.tree.write(deep + "CONFIG.DOG", "MAIL C:\\NET\\\r\n");
       s.settings.working_directory = s.tree / deep;
     }},
    {"drive C: elsewhere than the working directory", 68, ReportUpTo::nothing, false, 0,
     [](FaultSetup& s) {
       s.tree.make_directory("elsewhere");
       s.settings.drive_variables['C' - 'A'] = s.tree / "elsewhere";
     }},
    {"a message file locked by another process", 70, ReportUpTo::spacer, false, 1,
     [](FaultSetup& s) {
       s.locks.push_back(std::make_unique<LockHolder>(s.tree / "net/2.MSG", LockKind::fcntl_write));
     }},
    {"a write-protected medium", 70, ReportUpTo::spacer, false, 0, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::open, EROFS, "1.MSG"); }},
    {"the drive is not ready", 71, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::open, ENOMEDIUM, "2.MSG"); }},
    {"an unknown medium", 72, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::open, EMEDIUMTYPE, "2.MSG"); }},
    {"an unknown unit", 68, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::open, ENXIO, "2.MSG"); }},
    {"a read-only message file", 75, ReportUpTo::spacer, false, 1,
     [](FaultSetup& s) { ::chmod((s.tree / "net/2.MSG").c_str(), 0444); }},
    {"DIRFILE cannot be deleted", 75, ReportUpTo::banner, true, 0, {},
     [](FaultyHostFiles& f, const TempTree&) { f.fail(FakeCall::remove, EACCES, "DIRFILE"); }},
    {"the mail directory vanished during the run", 76, ReportUpTo::spacer, false, 1, {},
     [](FaultyHostFiles& f, const TempTree& tree) {
       f.on_call = [&tree](const std::string& call) {
         if (call.rfind("close", 0) == 0 && call.find("1.MSG") != std::string::npos) {
           // What was flagged is kept aside to be looked at.
           std::filesystem::copy(tree / "net", tree / "gone");
           std::filesystem::remove_all(tree / "net");
         }
       };
     },
     "gone"},
};

TEST(FaultMatrix, EveryReachableErrorNumber) {
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
    FaultSetup setup{tree, settings_for(tree), {}};
    if (c.prepare) c.prepare(setup);
    PosixHostFiles real(setup.settings);
    FaultyHostFiles faulty(real);
    if (c.inject) c.inject(faulty, tree);
    CapturingConsole console;
    FakeKeyboard keyboard;
    Host host{faulty, console, keyboard};

    EXPECT_EQ(run(host), c.number);
    const std::string line = "Error: " + std::to_string(c.number) + " \r\n";
    switch (c.report) {
      case ReportUpTo::nothing: EXPECT_EQ(console.out, line); break;
      case ReportUpTo::banner: EXPECT_EQ(console.out, "Zandrel V4.3\r\n" + line); break;
      case ReportUpTo::spacer:
        EXPECT_EQ(console.out, report_before_flagging("3.MSG") + line);
        break;
    }
    EXPECT_NE(console.err.find(error_text(static_cast<ErrorNumber>(c.number))), std::string::npos);
    EXPECT_EQ(tree.exists("DIRFILE"), c.dirfile_left);
    for (int i = 1; i <= 3; ++i) {
      const std::string bytes = tree.read(std::string(c.mail_dir) + "/" + std::to_string(i) + ".MSG");
      EXPECT_EQ(bytes[179] == 'X', i <= c.flagged) << i << ".MSG";
      EXPECT_EQ(bytes.size(), 500u);
    }
    EXPECT_FALSE(keyboard.installed);
  }
}

}  // namespace
}  // namespace zandrel
