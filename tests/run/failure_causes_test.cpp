// Whole runs that fail, each for a cause a user meets: the diagnostic on
// standard error names the cause that decided the error number, not another
// one met on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/faulty_file_services.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/in_process.h"
#include "support/lock_holder.h"
#include "support/posix/modes.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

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

INSTANTIATE_TEST_SUITE_P(FailureCauses, Causes, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrel
