// Whole runs as a user who cannot read the mail directory, as a cron job
// under another user than the mail system's would: the run ends with the
// error of the listing's failure and says why, instead of reporting an
// empty mail directory and leaving every message unflagged without a word.
// (Too many open files and a failing disk are in the system-call fault
// table.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/posix/modes.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr uid_t kNobody = 65534;

TEST(ListingFailure, AMailDirectoryTheUserCannotListEndsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (!runnable_by_any_user()) GTEST_SKIP() << "the built program lies where another user cannot run it";
  const struct {
    const char* what;
    const char* mail;      // the MAIL line's value
    const char* shut;      // the directory the user may not enter
    mode_t mode;           // what it lets the user do
    const char* messages;  // where the message files lie
    const char* said;      // after "zandrel: "; {} is the tree
  } cases[] = {
      {"a mail directory the user can neither read nor search", "C:\\NET\\", "net", 0700, "net",
       "Path/File access error: C:\\NET\\ ({}/net): the mail directory could not be listed: "
       "permission denied by the host"},
      {"a mail directory the user can search but not read", "C:\\NET\\", "net", 0711, "net",
       "Path/File access error: C:\\NET\\ ({}/net): the mail directory could not be listed: "
       "permission denied by the host"},
      {"a mail directory the user can read but not search", "C:\\NET\\", "net", 0744, "net",
       "Path/File access error: C:\\NET\\ ({}/net): the mail directory could not be listed: "
       "its names can be read but not looked up (no search permission)"},
      {"a mail directory inside one the user cannot search", "C:\\SPOOL\\NET\\", "spool", 0700,
       "spool/net",
       "Path/File access error: C:\\SPOOL\\NET\\ ({}/spool/NET): the mail directory could not be "
       "listed: permission denied by the host"},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.write("CONFIG.DOG", std::string("MAIL ") + c.mail + "\r\n");
    for (const char* name : {"1.MSG", "2.MSG"}) {
      tree.write(std::string(c.messages) + "/" + name, patterned_bytes(500));
    }
    // An earlier run's listing, which must not stand for this one's.
    tree.write("DIRFILE", "1        MSG       500 12-01-26   9:00a\r\n");
    std::string refused = set_mode(tree.path(), 0777);
    if (refused.empty()) refused = set_mode(tree / c.shut, c.mode);
    if (!refused.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refused;
      continue;
    }
    auto expected = snapshot(tree);
    expected.erase("DIRFILE");
    RunOptions options = options_in(tree);
    options.user = kNobody;
    const RunOutcome outcome = run_zandrel(options);
    ::chmod((tree / c.shut).c_str(), 0755);
    EXPECT_EQ(outcome.status, 75);
    EXPECT_EQ(outcome.out, banner_then_error(75));
    std::string said = std::string("zandrel: ") + c.said + "\n";
    for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
    EXPECT_EQ(outcome.err, said);
    EXPECT_TRUE(same_entries(snapshot(tree), expected));
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

}  // namespace
}  // namespace zandrel
