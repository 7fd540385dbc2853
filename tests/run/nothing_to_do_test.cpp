// Whole runs that find nothing to flag, or that list another directory than
// the one meant, for a reason a user would want to know: the report is the
// usual one, and one line on standard error says what was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "support/host_abilities.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// When nothing is flagged for a reason a user would want to know, standard
// output and the status are those of an empty mail directory, and one line
// on standard error says what was found.
TEST(NothingToDo, NothingToDoForAReasonIsSaidOnStandardError) {
  const struct {
    const char* what;
    std::function<std::string(const TempTree&)> setup;  // empty, or why it cannot be made here
    const char* said;  // empty: nothing on standard error; {} stands for the tree
    std::map<std::string, std::string> environment = {};
  } cases[] = {
      {"an empty mail directory",
       [](const TempTree& t) {
         mail_setup(t, {});
         return std::string();
       },
       ""},
      {"no such mail directory",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NETX\\\r\n");
         return std::string();
       },
       "mail directory C:\\NETX\\ was not found"},
      {"a mail directory that is a symbolic link to a directory that is gone",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
         return make_symbolic_link("/srv/fido/gone", t / "net");
       },
       "mail directory C:\\NET\\ was not found: {}/net is a symbolic link to /srv/fido/gone, "
       "which does not exist"},
      {"a mail directory that is a file",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
         t.write("net", "not a directory");
         return std::string();
       },
       "mail directory C:\\NET\\ is not a directory"},
      {"CONFIG.DOG with LF line ends",
       [](const TempTree& t) {
         mail_setup(t, {"1.MSG"});
         t.write("CONFIG.DOG", "; the mail system\nMAIL C:\\NET\\\n");
         return std::string();
       },
       "CONFIG.DOG has lines ending in LF alone"},
      {"a mail directory name cut to 8.3",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL C:\\NETMAILDIR\\\r\n");
         t.write("netmaildir/1.MSG", patterned_bytes(500));
         return std::string();
       },
       "is C:\\NETMAILD.IR\\ as a DOS name (cut to 8.3)"},
      {"no MAIL line",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "NETMAIL C:\\NET\\\r\n");
         return std::string();
       },
       "CONFIG.DOG has no MAIL line"},
      {"a mail directory on a drive that has no root",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL D:\\NET\\\r\n");
         return std::string();
       },
       "mail directory D:\\NET\\ is on drive D:, which has no root: ZANDREL_DRIVE_D is not set"},
      {"a mail directory on a drive whose root is missing",
       [](const TempTree& t) {
         t.write("CONFIG.DOG", "MAIL D:\\NET\\\r\n");
         return std::string();
       },
       "mail directory D:\\NET\\ is on drive D:, which has no root: ZANDREL_DRIVE_D=/nonexistent "
       "was not found",
       {{"ZANDREL_DRIVE_D", "/nonexistent"}}},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (std::string refusal = c.setup(tree); !refusal.empty()) {
      not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refusal;
      continue;
    }
    RunOptions options = options_in(tree);
    options.environment.insert(c.environment.begin(), c.environment.end());
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, no_messages_report());
    if (*c.said == '\0') {
      EXPECT_EQ(outcome.err, "");
    } else {
      std::string said = c.said;
      for (std::size_t at; (at = said.find("{}")) != std::string::npos;) said.replace(at, 2, tree.path());
      EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    if (tree.exists("netmaildir/1.MSG")) {
      EXPECT_EQ(tree.read("netmaildir/1.MSG"), patterned_bytes(500));
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}


// A CONFIG.DOG without a MAIL line lists the working directory in its
// place; that is said whether message files are found there or not.
TEST(NothingToDo, AMissingMailLineIsSaidEvenWhenMessagesAreFlagged) {
  TempTree tree;
  tree.write("CONFIG.DOG", "NETMAIL C:\\NET\\\r\n");
  tree.write("1.MSG", patterned_bytes(500));
  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
  EXPECT_EQ(outcome.err,
            "zandrel: CONFIG.DOG has no MAIL line; the current directory C:\\ was listed in its "
            "place\n");
  EXPECT_EQ(tree.read("1.MSG")[179], 'X');
}

}  // namespace
}  // namespace zandrel
