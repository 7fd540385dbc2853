// Names on Windows as a user reads them: a diagnostic shows the letters of
// the console's code page as letters, and a MAIL line that names a plain
// file is a mail directory that is not there, as on Linux.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/host_names.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(Win32Names, ADiagnosticShowsTheLettersOfTheCodePage) {
  TempTree tree;
  mail_setup(tree, {});
  // e-acute in code page 437 and its relatives.
  const std::string name = "6\x82.MSG";
  tree.write("net/" + name, patterned_bytes(500));
  ASSERT_TRUE(::SetFileAttributesW(host_entry(tree.path(), "net/" + name).c_str(), FILE_ATTRIBUTE_READONLY));
  const RunOutcome outcome = run_in(tree);
  ::SetFileAttributesW(host_entry(tree.path(), "net/" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(outcome.status, 75);
  EXPECT_EQ(outcome.err.rfind("zandrel: Path/File access error: C:\\NET\\" + name + " (", 0), 0u)
      << outcome.err;
}

TEST(Win32Names, AMailDirectoryThatIsAFileIsNoMailDirectory) {
  TempTree tree;
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.write("net", "a file, not a directory");
  const RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, no_messages_report());
  EXPECT_NE(outcome.err.find("mail directory C:\\NET\\ is not a directory"), std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace zandrel
