// What the Linux build says about itself and its arguments where Linux
// differs: its help describes Linux's drives and keys in LF lines, answers
// that cannot be written end with status 1 (a closed pipe too, with no
// SIGPIPE; a standard output closed at the start too), and arguments may be bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/posix/modes.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(PosixArguments, HelpDescribesLinux) {
  TempTree tree;
  const RunOutcome help = run_zandrel(options_in(tree, {"--help"}));
  EXPECT_EQ(help.status, 0);
  for (const char* told : {"without ZANDREL_DRIVE_C, C: is /", "Ctrl-\\  breaks the run",
                           "Ctrl-Z  pauses it", "0  a normal end, or a run broken with Ctrl-\\\n",
                           "man zandrel\n"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
  for (const char* foreign : {"Windows", "Ctrl-Break", "\r"}) {
    EXPECT_EQ(help.out.find(foreign), std::string::npos) << foreign;
  }
  const RunOutcome version = run_zandrel(options_in(tree, {"--version"}));
  EXPECT_EQ(version.out.find('\r'), std::string::npos);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "zandrel 4.3\n");
}

// Standard output closed at the start is the null device by the time the
// answer is written, which takes every byte: the answer still reached
// nobody.
TEST(PosixArguments, AnswersThatCannotBeWrittenEndWithStatusOne) {
  enum class Output { full_device, closed_pipe, closed_at_start };
  const struct {
    const char* what;
    Output output;
    const char* why;
  } outputs[] = {
      {"/dev/full", Output::full_device, "disk full"},
      {"a closed pipe", Output::closed_pipe, "the reader closed the pipe"},
      {"closed at the start", Output::closed_at_start, "it was closed when zandrel started"},
  };
  for (const char* ask : {"--help", "--version"}) {
    for (const auto& c : outputs) {
      SCOPED_TRACE(std::string(ask) + " into " + c.what);
      TempTree tree;
      RunOptions options = options_in(tree, {ask});
      if (c.output == Output::full_device) options.standard_output = "/dev/full";
      options.output_to_closed_pipe = c.output == Output::closed_pipe;
      if (c.output == Output::closed_at_start) options.closed_streams = {1};
      const RunOutcome outcome = run_zandrel(options);
      EXPECT_EQ(outcome.signal, 0) << "13 is SIGPIPE";
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, std::string("zandrel: standard output cannot be written: ") + c.why + "\n");
    }
  }
}

// Arguments from a terminal or a script in Latin-1 or a Windows code page
// hold their dashes and blanks as single bytes.
TEST(PosixArguments, DashesAndBlanksOfASingleByteCodePageAreRefused) {
  const struct {
    std::string argument;
    std::string told;
  } cases[] = {
      {"\x96n",
       "argument '\\x96n' begins with the byte 0x96, an en dash in a Windows code page, not - "
       "(did you mean -n?)"},
      {"\x97" "dry-run",
       "argument '\\x97dry-run' begins with the byte 0x97, an em dash in a Windows code page, "
       "not - (did you mean --dry-run?)"},
      {"\xAD" "n",
       "argument '\\xADn' begins with the byte 0xAD, a soft hyphen in Latin-1, not - "
       "(did you mean -n?)"},
      {"\xA0-n",
       "argument '\\xA0-n' begins with the byte 0xA0, a no-break space in Latin-1 "
       "(did you mean -n?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    EXPECT_TRUE(refuses({c.argument}, c.told));
  }
}

TEST(PosixArguments, DiagnosticNamesTheFileThatStoppedTheRun) {
  RunOutcome missing = run_in(TempTree());
  EXPECT_EQ(missing.err.rfind("zandrel: File not found: C:\\", 0), 0u) << missing.err;
  TempTree tree;
  mail_setup(tree, {"1.MSG", "2.MSG", "3.MSG"});
  if (std::string refused = set_mode(tree / "net/2.MSG", 0444); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  RunOutcome outcome = run_in(tree);
  EXPECT_EQ(outcome.out, report_before_flagging("3.MSG") + "Error: 75 \r\n");
  EXPECT_EQ(outcome.err,
            "zandrel: Path/File access error: C:\\NET\\2.MSG (" + (tree / "net/2.MSG") +
                "): read-only file (no write permission)\n");
}

}  // namespace
}  // namespace zandrel
