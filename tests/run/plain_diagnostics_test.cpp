// Whole runs whose diagnostic quotes names a hostile neighbour chose: a
// newline that would forge a second line, an escape sequence that would
// clear or retitle the terminal, a C1 byte in a message file's name. Each
// reaches standard error as one line of plain text, and standard output
// stays the report, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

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

// Whether every line of `text` is plain text and none holds a character of
// `hidden` raw.
::testing::AssertionResult plain_lines_without(const std::string& text,
                                               const std::vector<UnicodeCharacter>& hidden) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!one_plain_line(line + "\n")) return ::testing::AssertionFailure() << "not plain: " << line;
    for (const UnicodeCharacter& character : hidden) {
      if (line.find(character.bytes) != std::string::npos) {
        return ::testing::AssertionFailure() << character.number << " raw in: " << line;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A message file for each character that shows nothing: a dry run names
// each with the character as its bytes, while the report, its highest
// message included, keeps the names byte for byte, in a dry run and in a
// run.
TEST(HiddenCharacters, ADryRunShowsThemInNamesAndTheReportKeepsTheirBytes) {
  if (console_reads_a_code_page()) {
    GTEST_SKIP() << "the console here reads a code page, whose letters these bytes are";
  }
  const std::vector<UnicodeCharacter> hidden = characters_that_show_nothing();
  TempTree tree;
  mail_setup(tree, {});
  std::vector<std::string> names;
  std::string highest;
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    highest = number + hidden[i].bytes + ".MSG";
    tree.write("net/" + highest, patterned_bytes(300));
    names.push_back("C:\\NET\\" + number + escaped_bytes(hidden[i].bytes) + ".MSG\r\n");
  }
  const auto before = snapshot(tree);

  const RunOutcome dry = run_zandrel(options_in(tree, {"-n"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  const std::string report = report_before_flagging(highest);
  ASSERT_TRUE(dry.out.starts_with(report)) << dry.out;
  const std::string named = dry.out.substr(report.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(hidden[i].number);
    EXPECT_NE(named.find(names[i]), std::string::npos) << named;
  }
  EXPECT_TRUE(plain_lines_without(lf_lines(named), hidden));
  EXPECT_TRUE(same_entries(snapshot(tree), before));

  const RunOutcome run = run_in(tree);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, flagged_report(highest));
  EXPECT_EQ(tree.read("net/" + highest)[179], 'X');
}

// A MAIL line and a working directory holding every character that shows
// nothing: what standard error quotes of them shows each as its bytes.
TEST(HiddenCharacters, DiagnosticsShowThemAsTheirBytes) {
  if (console_reads_a_code_page()) {
    GTEST_SKIP() << "the console here reads a code page, whose letters these bytes are";
  }
  const std::vector<UnicodeCharacter> hidden = characters_that_show_nothing();
  std::string all;
  for (const UnicodeCharacter& character : hidden) all += character.bytes;
  {
    TempTree tree;
    tree.write("CONFIG.DOG", "MAIL C:\\NET" + all + "\\\r\n");
    const RunOutcome outcome = run_in(tree);
    EXPECT_NE(outcome.err.find("C:\\NET" + escaped_bytes(all) + "\\"), std::string::npos) << outcome.err;
    EXPECT_TRUE(plain_lines_without(outcome.err, hidden));
  }
  {
    // Tag characters spell "ig" inside "cfg": the directory is not cfg.
    TempTree tree;
    const std::string tagged = "c\U000E0069\U000E0067fg";
    tree.make_directory("cfg");
    tree.write("cfg/CONFIG.DOG", "MAIL C:\\NET\\\r\n");
    tree.make_directory(tagged);
    RunOptions options = options_in(tree);
    options.directory = (std::filesystem::path(tree.path()) / tagged).string();
    const RunOutcome outcome = run_zandrel(options);
    EXPECT_EQ(outcome.status, 53);
    EXPECT_NE(outcome.err.find("C:\\c\\xF3\\xA0\\x81\\xA9\\xF3\\xA0\\x81\\xA7fg\\CONFIG.DOG"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(plain_lines_without(outcome.err, hidden));
  }
}

}  // namespace
}  // namespace zandrel
