// The drive settings and the working directory as a sysop leaves them, in
// whole runs of the built program: each mistake is named on standard error
// as what was written (the variable, its value), not as what the run then
// found. Linux tells environment names apart by letter case; Windows does
// not, so a variable in another case is Linux's alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/host_abilities.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(DriveSettings, EachSettingIsNamedAsItWasWritten) {
  // Without ZANDREL_DRIVE_C, C:\NET\ is /NET, which must not exist here.
  if (std::filesystem::exists("/NET")) GTEST_SKIP() << "this machine has a directory /NET";
  enum class Ending { no_messages, flagged, error_68 };
  const struct {
    const char* what;
    // Set as given, "{}" standing for the tree; ZANDREL_DRIVE_C is the
    // tree unless the row sets it or names it with the value "unset".
    std::map<std::string, std::string> environment;
    Ending ending;
    std::vector<std::string> said;  // the lines after "zandrel: ", in order
    const char* work_in = "";       // below the tree
    bool work_removed = false;      // and removed before the start
    bool link_loop = false;         // loop1 and loop2, links that lead to one another
  } cases[] = {
      {"a drive variable in lower case",
       {{"ZANDREL_DRIVE_C", "unset"}, {"ZANDREL_DRIVE_c", "{}"}},
       Ending::no_messages,
       {"ZANDREL_DRIVE_c is not read: the drive settings are named in capitals, as "
        "ZANDREL_DRIVE_C",
        "mail directory C:\\NET\\ was not found (/NET)"}},
      {"a drive variable in mixed case beside the one that is read",
       {{"Zandrel_Drive_C", "/elsewhere"}},
       Ending::flagged,
       {"Zandrel_Drive_C is not read: the drive settings are named in capitals, as "
        "ZANDREL_DRIVE_C"}},
      {"an empty drive setting",
       {{"ZANDREL_DRIVE_C", ""}},
       Ending::error_68,
       {"Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C is set to nothing"}},
      {"a drive setting that is a loop of symbolic links",
       {{"ZANDREL_DRIVE_C", "{}/loop1"}},
       Ending::error_68,
       {"Device unavailable: CONFIG.DOG: ZANDREL_DRIVE_C={}/loop1 runs through symbolic links "
        "that lead to one another"},
       "", false, true},
      {"a working directory removed before the start, with C: the whole file system",
       {{"ZANDREL_DRIVE_C", "unset"}},
       Ending::error_68,
       {"Device unavailable: CONFIG.DOG: the working directory was removed before zandrel "
        "could take it"},
       "gone", true},
  };
  std::string not_made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    mail_setup(tree, {"1.MSG"});
    if (c.link_loop) {
      std::string refusal = make_symbolic_link(tree / "loop2", tree / "loop1");
      if (refusal.empty()) refusal = make_symbolic_link(tree / "loop1", tree / "loop2");
      if (!refusal.empty()) {
        not_made += std::string(not_made.empty() ? "" : "; ") + c.what + ": " + refusal;
        continue;
      }
    }
    auto fill = [&tree](std::string text) {
      for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, tree.path());
      return text;
    };
    RunOptions options = options_in(tree);
    for (const auto& [name, value] : c.environment) {
      if (value == "unset") {
        options.environment.erase(name);
      } else {
        options.environment[name] = fill(value);
      }
    }
    if (*c.work_in != '\0') {
      tree.make_directory(c.work_in);
      options.directory = tree / c.work_in;
    }
    options.directory_removed = c.work_removed;
    const RunOutcome outcome = run_zandrel(options);

    std::string said;
    for (const std::string& line : c.said) said += "zandrel: " + fill(line) + "\n";
    EXPECT_EQ(outcome.err, said);
    std::string flagged = patterned_bytes(500);
    switch (c.ending) {
      case Ending::no_messages:
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, no_messages_report());
        break;
      case Ending::flagged:
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, flagged_report("1.MSG"));
        flagged[179] = 'X';
        break;
      case Ending::error_68:
        EXPECT_EQ(outcome.status, 68);
        EXPECT_EQ(outcome.out, "Error: 68 \r\n");
        break;
    }
    EXPECT_EQ(tree.read("net/1.MSG"), flagged);
    EXPECT_FALSE(tree.exists("DIRFILE"));
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here, " << not_made;
}

}  // namespace
}  // namespace zandrel
