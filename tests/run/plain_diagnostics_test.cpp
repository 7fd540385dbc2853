// Whole runs whose diagnostic quotes names a hostile neighbour chose: a
// newline that would forge a second line, an escape sequence that would
// clear or retitle the terminal, a C1 byte in a message file's name. Each
// reaches standard error as one line of plain text, and standard output
// stays the report, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/host_names.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr const char* kForged = "work\nzandrel: All Messages Now Flagged.";
constexpr const char* kClear = "w\x1B[2J";

struct QuotingCase {
  const char* what;
  bool control_bytes_in_names;  // the case needs a host name holding them
  std::string work_in;          // the working directory below the top, and C:'s root
  // Makes the case; empty, or why the file system here cannot.
  std::function<std::string(const TempTree&)> setup;
  int status;
  std::string out;
  std::string said;  // on standard error, after "zandrel: "; {} is the tree
};

const QuotingCase kCases[] = {
    {"a newline in the working directory's name", true, kForged,
     [](const TempTree& t) { return t.make_directories(kForged); }, 53, "Error: 53 \r\n",
     "File not found: C:\\CONFIG.DOG ({}/work\\x0Azandrel: All Messages Now Flagged./CONFIG.DOG)"},
    {"an escape sequence in a directory's name", true, kClear,
     [](const TempTree& t) {
       const std::string root = kClear;
       if (std::string refused = t.make_file(root + "/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
           !refused.empty()) {
         return refused;
       }
       t.write(root + "/net/1.MSG", patterned_bytes(500));
       return make_read_only(t / (root + "/net/1.MSG"));
     },
     75, report_before_flagging("1.MSG") + "Error: 75 \r\n",
     "Path/File access error: C:\\NET\\1.MSG ({}/w\\x1B[2J/net/1.MSG): read-only file (no write "
     "permission)"},
    {"an escape sequence in the MAIL line", false, "",
     [](const TempTree& t) {
       t.write("CONFIG.DOG", "MAIL C:\\NET\x1B]0;owned\x07\\\r\n");
       return std::string();
     },
     0,
     no_messages_report(),
     "mail directory C:\\NET\\x1B]0;owned\\x07\\ is not a valid DOS path"},
    {"a C1 byte in a message file's name", false, "",
     [](const TempTree& t) {
       mail_setup(t, {});
       // A C1 byte alone is no UTF-8, which exFAT refuses in a name.
       if (std::string refused = t.make_file("net/1\x9B" "2J.MSG", patterned_bytes(500));
           !refused.empty()) {
         return refused;
       }
       return make_read_only(host_entry(t.path(), "net/1\x9B" "2J.MSG").string());
     },
     75, report_before_flagging("1\x9B" "2J.MSG") + "Error: 75 \r\n",
     // A letter of the code page where the console reads one.
     console_reads_a_code_page() ? "Path/File access error: C:\\NET\\1\x9B" "2J.MSG"
                                 : "Path/File access error: C:\\NET\\1\\x9B2J.MSG"},
};

class PlainDiagnostics : public ::testing::TestWithParam<const QuotingCase*> {};

TEST_P(PlainDiagnostics, WhatADiagnosticQuotesIsOneLineOfPlainText) {
  const QuotingCase& c = *GetParam();
  {
    if (c.control_bytes_in_names && !names_may_hold_control_bytes()) {
      GTEST_SKIP() << "names here cannot hold control bytes";
    }
    TempTree tree;
    if (std::string refused = c.setup(tree); !refused.empty()) GTEST_SKIP() << refused;
    const auto before = snapshot(tree);
    RunOptions options = options_in(tree);
    options.directory = (std::filesystem::path(tree.path()) / c.work_in).string();
    options.environment["ZANDREL_DRIVE_C"] = options.directory;
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_TRUE(one_plain_line(outcome.err)) << outcome.err;
    std::string said = "zandrel: " + c.said;
    for (std::size_t at; (at = said.find("{}")) != std::string::npos;) {
      said.replace(at, 2, tree.path());
    }
    EXPECT_EQ(outcome.err.rfind(said, 0), 0u) << outcome.err;
    EXPECT_TRUE(same_entries(snapshot(tree), before));
  }
}

std::vector<const QuotingCase*> quoting_cases() {
  std::vector<const QuotingCase*> rows;
  for (const QuotingCase& c : kCases) rows.push_back(&c);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Names, PlainDiagnostics, ::testing::ValuesIn(quoting_cases()),
                         [](const auto& info) { return case_name(info.param->what); });

}  // namespace
}  // namespace zandrel
