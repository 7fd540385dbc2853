// CONFIG.DOG as a sysop writes it: the rules of the MAIL line hold, and a
// line that reads otherwise than it looks (a second MAIL line, one with a
// blank in front, one without a value, one that runs into the next word, a
// byte order mark, UTF-16) is said on standard error by its number and what
// was read, whatever the run then finds. The same rows run over the real
// host on a temporary tree and over the memory host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_disk.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

// The messages every case starts with: net/1.MSG and net/2.MSG where the
// sysop means the mail to be, old/3.MSG where it was once, and 4.MSG at the
// root of C:.
const char* const kMessages[] = {"net/1.MSG", "net/2.MSG", "old/3.MSG", "4.MSG"};

struct ConfigCase {
  const char* what;
  std::string config;
  // Which of the messages the run flags, from their directory: "net",
  // "old", "" for the root, or nothing.
  const char* flagged;
  // The lines on standard error, each after "zandrel: "; {path} stands for
  // the host path of the entry at path below the top, {} for the top.
  std::vector<std::string> said;
};

// A text as UTF-16 would hold it, with its byte order mark.
std::string utf16(std::string_view text, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) {
    if (little_endian) {
      bytes += c;
      bytes += '\0';
    } else {
      bytes += '\0';
      bytes += c;
    }
  }
  return bytes;
}

const std::string kNoMailLine =
    "CONFIG.DOG has no MAIL line; the current directory C:\\ was listed in its place";

const ConfigCase kCases[] = {
    {"a CONFIG.DOG that reads as it looks says nothing", "; Fido\r\nMAIL C:\\NET\\\r\n", "net",
     {}},
    {"a stale MAIL line at the end wins and is said",
     "MAIL C:\\NET\\\r\nSYSOP Fido\r\nMAIL C:\\OLD\\\r\n", "old",
     {"CONFIG.DOG has 2 MAIL lines, and only the last is read: line 3 \"MAIL C:\\OLD\\\" is used; "
      "line 1 \"MAIL C:\\NET\\\" is not"}},
    {"many MAIL lines are named up to five",
     "MAIL C:\\OLD\\\r\nMAIL C:\\OLD\\\r\nMAIL C:\\OLD\\\r\nMAIL C:\\OLD\\\r\nMAIL C:\\OLD\\\r\n"
     "MAIL C:\\OLD\\\r\nMAIL C:\\OLD\\\r\nMAIL C:\\NET\\\r\n",
     "net",
     {"CONFIG.DOG has 8 MAIL lines, and only the last is read: line 8 \"MAIL C:\\NET\\\" is used; "
      "line 1 \"MAIL C:\\OLD\\\", line 2 \"MAIL C:\\OLD\\\", line 3 \"MAIL C:\\OLD\\\", line 4 "
      "\"MAIL C:\\OLD\\\", line 5 \"MAIL C:\\OLD\\\" and 2 more are not"}},
    {"a MAIL line indented by a blank is not read", "; Fido\r\n MAIL C:\\NET\\\r\n", "",
     {"CONFIG.DOG line 2 \" MAIL C:\\NET\\\" begins with a blank before MAIL, and a line that "
      "begins with a blank or tab is not read as a MAIL line",
      kNoMailLine}},
    {"a MAIL line indented by a tab beside one that is read", "\tMAIL C:\\OLD\\\r\nMAIL C:\\NET\\\r\n",
     "net",
     {"CONFIG.DOG line 1 \"\\x09MAIL C:\\OLD\\\" begins with a tab before MAIL, and a line that "
      "begins with a blank or tab is not read as a MAIL line"}},
    {"a MAIL line without a value lists the root of the drive", "; Fido\r\nMAIL\r\n", "",
     {"CONFIG.DOG line 2 \"MAIL\" gives no directory, and MAIL without one names the root of the "
      "current drive, C:\\ ({})"}},
    {"a MAIL line of blanks alone lists the root of the drive", "mail   \r\n", "",
     {"CONFIG.DOG line 1 \"mail   \" gives no directory, and MAIL without one names the root of "
      "the current drive, C:\\ ({})"}},
    {"a MAIL line that runs into the next word", "MAILNET\r\n", "net",
     {"CONFIG.DOG line 1 \"MAILNET\" runs MAIL into the word after it: it is read as a MAIL line "
      "with the value \"NET\""}},
    {"a MAILBOX line after the MAIL line takes its place", "MAIL C:\\NET\\\r\nMAILBOX C:\\OLD\\\r\n",
     nullptr,
     {"CONFIG.DOG has 2 MAIL lines, and only the last is read: line 2 \"MAILBOX C:\\OLD\\\" is "
      "used; line 1 \"MAIL C:\\NET\\\" is not",
      "CONFIG.DOG line 2 \"MAILBOX C:\\OLD\\\" runs MAIL into the word after it: it is read as a "
      "MAIL line with the value \"BOX C:\\OLD\\\"",
      "mail directory BOX C:\\OLD\\ is not a valid DOS path: a DOS name may not hold ':'"}},
    {"a tab after MAIL stays in the value", "MAIL\tC:\\NET\\\r\n", nullptr,
     {"CONFIG.DOG line 1 \"MAIL\\x09C:\\NET\\\" has a tab after MAIL, and only blanks are trimmed: "
      "it is read as a MAIL line with the value \"\\x09C:\\NET\\\"",
      "mail directory \\x09C:\\NET\\ is not a valid DOS path: a DOS name may not hold a control "
      "byte (0x09)"}},
    {"a UTF-8 byte order mark before the MAIL line", "\xEF\xBB\xBFMAIL C:\\NET\\\r\n", "",
     {"CONFIG.DOG begins with a UTF-8 byte order mark (the bytes EF BB BF), which is read as three "
      "characters of line 1, so line 1 is not read as a MAIL line; save it as plain text without "
      "the mark",
      kNoMailLine}},
    {"a UTF-8 byte order mark before a comment", "\xEF\xBB\xBF; Fido\r\nMAIL C:\\NET\\\r\n", "net",
     {"CONFIG.DOG begins with a UTF-8 byte order mark (the bytes EF BB BF), which is read as three "
      "characters of line 1; save it as plain text without the mark"}},
    {"a CONFIG.DOG in UTF-16 little-endian", utf16("MAIL C:\\NET\\\r\n", true), "",
     {"CONFIG.DOG is in UTF-16 (little-endian: it begins with the bytes FF FE), and is read byte "
      "by byte, its NUL bytes dropped: line 1 begins with those two bytes and each CR LF leaves "
      "its LF to the next line; save it as plain text with CR LF line ends",
      kNoMailLine}},
    {"a CONFIG.DOG in UTF-16 big-endian", utf16("; Fido\r\nMAIL C:\\NET\\\r\n", false), "",
     {"CONFIG.DOG is in UTF-16 (big-endian: it begins with the bytes FE FF), and is read byte by "
      "byte, its NUL bytes dropped: line 1 begins with those two bytes and each CR LF leaves its "
      "LF to the next line; save it as plain text with CR LF line ends",
      kNoMailLine}},
};

class ConfigDog : public ::testing::TestWithParam<std::tuple<HostKind, const ConfigCase*>> {};

TEST_P(ConfigDog, EachLineIsReadByTheRulesAndSaidAsItWasRead) {
  const auto [kind, row] = GetParam();
  const ConfigCase& c = *row;
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", c.config);
  for (const char* name : kMessages) disk->write(name, patterned_bytes(500));
  std::string refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::optional<InProcessOutcome> outcome = disk->run(disk->files(), refusal);
  if (!outcome) GTEST_SKIP() << refusal;

  EXPECT_EQ(outcome->status, 0);
  std::string highest;
  for (const char* name : kMessages) {
    const std::string path = name;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
    const bool flagged = c.flagged != nullptr && directory == c.flagged;
    if (flagged) highest = path.substr(slash + 1);
    std::string expected = patterned_bytes(500);
    if (flagged) expected[179] = 'X';
    EXPECT_EQ(disk->read(name), expected) << name;
  }
  EXPECT_EQ(outcome->out, highest.empty() ? no_messages_report() : flagged_report(highest));
  std::string said;
  for (const std::string& line : c.said) said += "zandrel: " + disk->filled_in(line) + "\n";
  EXPECT_EQ(outcome->err, said);
  EXPECT_FALSE(disk->exists("DIRFILE"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ConfigDog,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
