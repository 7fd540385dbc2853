// What the Windows build says about itself: its help describes Windows'
// drives and keys, and it and the version end their lines in CR LF, as the
// report and the diagnostics do.
#include <gtest/gtest.h>

#include <string>

#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// Every LF of `text` comes after a CR, and there is one at least.
bool in_cr_lf_lines(const std::string& text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return text.find('\n') != std::string::npos;
}

TEST(Win32Arguments, HelpDescribesWindows) {
  TempTree tree;
  const RunOutcome help = run_zandrel(options_in(tree, {"--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(in_cr_lf_lines(help.out)) << help.out;
  for (const char* told : {"Windows' own drive letters", "ZANDREL_DRIVE_<L>  a folder",
                           "Ctrl-Break  breaks the run", "Pause       the console's own",
                           "deny-write", "0  a normal end, or a run broken with Ctrl-Break\r\n",
                           "README.txt, beside zandrel.exe"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
  for (const char* foreign : {"C: is /", "Ctrl-\\", "Ctrl-Z"}) {
    EXPECT_EQ(help.out.find(foreign), std::string::npos) << foreign;
  }
  const RunOutcome version = run_zandrel(options_in(tree, {"--version"}));
  EXPECT_TRUE(in_cr_lf_lines(version.out)) << version.out;
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "zandrel 4.3\r\n");
}

}  // namespace
}  // namespace zandrel
