#include "listing/message_listing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <set>

#include "fileio/file_names.h"
#include "listing/dir_command.h"
#include "base/ascii.h"
#include "support/case_disk.h"
#include "support/forwarding_file_services.h"
#include "support/host_fixture.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

TEST(Listing, CommandTextAndItsLimit) {
  EXPECT_EQ(listing_command(""), "DIR *.MSG > DIRFILE");
  EXPECT_EQ(listing_command("C:\\MAIL\\"), "DIR C:\\MAIL\\*.MSG > DIRFILE");
  EXPECT_EQ(listing_command(std::string(105, 'A')).size(), 124u);
}

TEST(Listing, MessageLinesAndTheirNames) {
  const struct {
    std::string line;
    std::string name;  // empty: not a message line
  } cases[] = {
      {"17       MSG       500 12-20-26   9:01p", "17.MSG"},
      {"12345678 MSG", "12345678.MSG"},
      {"ABCDEFGHXMSG", "ABCDEFGH.MSG"},  // column 9 is not looked at
      {"OLD      MSG    <DIR>", "OLD.MSG"},
      {" 17      MSG", " 17.MSG"},  // only trailing blanks go
      {"A B      MSG", "A B.MSG"},
      // Only a plain DOS name is a message entry: nothing can point the
      // flag writer outside the mail directory.
      {"         MSG", ""},
      {"..\\OUT\\1 MSG", ""},
      {"../OUT/1 MSG", ""},
      {"C:1      MSG", ""},
      {"1\\2      MSG", ""},
      {"1/2      MSG", ""},
      {"\\        MSG", ""},
      {"A.B      MSG", ""},
      {"*        MSG", ""},
      {"A?       MSG", ""},
      {"A;B      MSG", ""},
      {"A\tB      MSG", ""},
      {"17       msg", ""},
      {"17       Msg", ""},
      {"17       MS", ""},  // 11 characters
      {" Directory of C:\\XMSG", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_message_line(c.line), !c.name.empty());
    if (!c.name.empty()) {
      EXPECT_EQ(message_name(c.line), c.name);
    }
  }
}

TEST(Listing, DosNamesAndPatterns) {
  const struct {
    const char* host;
    const char* dos;  // nullptr: DOS cannot hold it
  } names[] = {
      {"3.msg", "3.MSG"},       {"4.Msg", "4.MSG"},     {"12345678.msg", "12345678.MSG"},
      {"123456789.msg", nullptr}, {"a.b.msg", nullptr}, {".x.msg", nullptr},
      {"x.msgs", nullptr},      {"x.", nullptr},        {"a;b.msg", nullptr},
      {"a*b.msg", nullptr},     {"a\\b.msg", nullptr},  {"a b.msg", "A B.MSG"},
      {"noext", "NOEXT."},      {" 7.msg", " 7.MSG"},
      // DOS pads both parts with blanks: these would read back as others.
      {"12 .msg", nullptr},     {" .msg", nullptr},     {"        .msg", nullptr},
      {"7.ms ", nullptr},       {"7. ", nullptr},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.host);
    auto name = dos_name(c.host);
    ASSERT_EQ(name.has_value(), c.dos != nullptr);
    if (name) {
      EXPECT_EQ(name->base + "." + name->extension, c.dos);
    }
  }
  EXPECT_TRUE(matches_pattern({"17", "MSG"}, "*.MSG"));
  EXPECT_FALSE(matches_pattern({"17", "MS"}, "*.MSG"));
  EXPECT_FALSE(matches_pattern({"17", ""}, "*.MSG"));
  EXPECT_TRUE(matches_pattern({"17", "MSG"}, "1?.*"));
  EXPECT_FALSE(matches_pattern({"170", "MSG"}, "1?.*"));
  EXPECT_TRUE(matches_pattern({"1", "MSG"}, "1?.MSG"));  // ? also matches the padding
}

// The listing over the memory host and the real one, the same rows.
class ListingTree : public ::testing::TestWithParam<HostKind> {
 protected:
  ListingTree() : disk_(CaseDisk::make(GetParam())) { disk_->make_directory("net"); }
  std::string dir_for(const std::string& pattern) {
    auto files = disk_->fresh_files();
    return dir_output(pattern, *files).text;
  }
  // Writes `dirfile` as the run writes DIRFILE, then reads it back.
  void read(const std::string& dirfile, MessageTable& table) {
    auto files = disk_->fresh_files();
    CapturingConsole console;
    Channels channels(*files, console);
    NoCheckPoint none;
    DirfileWrite listing;
    listing.full_path = "C:\\DIRFILE";
    listing.listing.text = dirfile;
    auto written = files->replace_file(listing.full_path, dirfile);
    ASSERT_TRUE(written.ok());
    listing.written = std::move(written.value().file);
    std::vector<std::string> notes;
    read_listing(channels, *files, listing, table, none, notes);
    EXPECT_TRUE(notes.empty()) << notes.front();
  }
  std::unique_ptr<CaseDisk> disk_;
};

// Columns 1 to 12 of a listing line: the name part padded to 8, a blank,
// the extension padded to 3.
std::string padded_line_start(const DosName& name) {
  std::string start = name.base;
  start.resize(9, ' ');
  start += name.extension;
  start.resize(12, ' ');
  return start;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

TEST_P(ListingTree, DirListsDosNamesInOrderWithSubdirectoriesMarked) {
  for (const char* name : {"3.msg", "12.MSG", "4.Msg", "123456789.msg", "a.b.msg",
                           ".x.msg", "notes.txt", "7.MSG"}) {
    disk_->write(std::string("net/") + name, "12345");
  }
  disk_->make_directory("net/old.msg");
  const auto lines = lines_of(dir_for("C:\\NET\\*.MSG"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], " Volume in drive C has no label");
  EXPECT_EQ(lines[1], " Directory of C:\\NET");
  EXPECT_EQ(lines[2], "");
  const char* expected[] = {"12       MSG         5", "3        MSG         5",
                            "4        MSG         5", "7        MSG         5",
                            "OLD      MSG   <DIR>  "};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[3 + i].substr(0, 22), expected[i]) << lines[3 + i];
  }
  EXPECT_EQ(lines[8].substr(0, 17), "        5 file(s)");  // DOS counts directories too
  EXPECT_NE(lines[9].find("bytes free"), std::string::npos);
}

// The order is the byte order of NAME.EXT over all of it: the dot sorts
// between - and the digits, a name ends before a longer one it begins, and
// names whose first 8 characters agree are ordered by their extensions.
TEST_P(ListingTree, DirOrdersNamesByEveryByteOfNameDotExtension) {
  for (const char* name : {"a.msg", "12345678.msg", "1234567", "12345678.MSA", "A-B.msg",
                           "12345678", "1234567.msg", "12345678.NA"}) {
    disk_->write(std::string("net/") + name, "x");
  }
  const auto lines = lines_of(dir_for("C:\\NET\\*.*"));
  const char* expected[] = {"1234567     ", "1234567  MSG", "12345678    ", "12345678 MSA",
                            "12345678 MSG", "12345678 NA ", "A-B      MSG", "A        MSG"};
  ASSERT_EQ(lines.size(), 3 + std::size(expected) + 2);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(lines[3 + i].substr(0, 12), expected[i]) << lines[3 + i];
  }
}

// The date and time of each entry as DOS shows them: month, day and year
// in two digits each, the hour of a twelve-hour clock, a for the morning
// and p from noon on; midnight is 12 in the morning.
TEST_P(ListingTree, TimesAreShownAsDosShowsThem) {
  const struct {
    int hour;
    int minute;
    const char* shown;
  } cases[] = {
      {0, 5, "12-21-26  12:05a"}, {9, 7, "12-21-26   9:07a"},  {11, 59, "12-21-26  11:59a"},
      {12, 0, "12-21-26  12:00p"}, {12, 59, "12-21-26  12:59p"}, {13, 5, "12-21-26   1:05p"},
      {23, 59, "12-21-26  11:59p"},
  };
  int file = 0;
  for (const auto& c : cases) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 21;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_isdst = -1;
    const std::string name = "net/" + std::to_string(++file) + ".MSG";
    disk_->write(name, "x");
    if (std::string refused = disk_->set_time(name, static_cast<std::int64_t>(std::mktime(&local)));
        !refused.empty()) {
      GTEST_SKIP() << refused;
    }
  }
  const auto lines = lines_of(dir_for("C:\\NET\\*.MSG"));
  ASSERT_EQ(lines.size(), 3 + std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[3 + i].substr(23), cases[i].shown) << lines[3 + i];
  }
}

// DIR leaves out what the host hides, as Windows hides files.
TEST_P(ListingTree, HiddenEntriesAreNotListed) {
  disk_->write("net/1.MSG", "x");
  disk_->write("net/2.MSG", "x");
  if (const std::string refused = disk_->make_hidden("net/2.MSG"); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  const auto lines = lines_of(dir_for("C:\\NET\\*.MSG"));
  ASSERT_EQ(lines.size(), 3u + 1 + 2);
  EXPECT_EQ(lines[3].substr(0, 12), "1        MSG");
}

TEST_P(ListingTree, NoOtherLineHasMsgInColumns10To12) {
  disk_->make_directory("xmsg");
  disk_->write("xmsg/1.txt", "x");
  const std::string patterns[] = {"C:\\XMSG\\*.MSG", "C:\\NOPE\\*.MSG", "C:\\A;B\\*.MSG",
                                  "C:\\XMSG\\\n123456789MSG\\*.MSG", "Q:\\*.MSG"};
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    for (const std::string& line : lines_of(dir_for(pattern))) {
      EXPECT_FALSE(is_message_line(line)) << line;
    }
  }
  EXPECT_EQ(lines_of(dir_for("C:\\XMSG\\*.MSG")).back(), "File not found");
  EXPECT_EQ(lines_of(dir_for("C:\\NOPE\\*.MSG")).back(), "Path not found");
  EXPECT_EQ(lines_of(dir_for("C:\\A;B\\*.MSG")).back(), "File not found");
}

// Every entry of the listing, read back as a message name and resolved
// under the mail directory, leads to the very host file it was listed for,
// and each host file DOS can hold is listed once: over arbitrary host names.
TEST_P(ListingTree, EveryListedNameLeadsBackToItsHostFile) {
  std::mt19937 random(1220);
  const std::string alphabet = "1279aAbB msgMSG.~-_\x80\xe9;*?";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 9);
  const std::string extensions[] = {".msg", ".MSG", ".Msg", ".msg ", ". msg", ".ms", "msg", ""};
  std::uniform_int_distribution<std::size_t> ending(0, std::size(extensions) - 1);
  std::set<std::string> created;
  std::set<std::string> created_upper;
  disk_->write("case-probe", "");
  const bool case_blind = disk_->exists("CASE-PROBE");
  for (int i = 0; i < 400; ++i) {
    std::string name;
    for (int n = length(random); n > 0; --n) name += alphabet[pick(random)];
    name += extensions[ending(random)];
    if (name == "." || name == ".." || created.count(name) != 0) continue;
    // A case-blind host holds one entry for names that differ in case only.
    if (case_blind && !created_upper.insert(upper_ascii(name)).second) continue;
    // A name the host itself refuses ('*' and '?' on Windows) cannot be
    // there to be listed.
    try {
      disk_->write("net/" + name, name);
    } catch (const std::exception&) {
      continue;
    }
    created.insert(name);
  }
  auto host = disk_->fresh_files();
  FileServices& files = *host;
  std::set<std::string> listed_keys;
  std::set<std::string> found;
  for (const std::string& line : lines_of(dir_output("C:\\NET\\*.MSG", files).text)) {
    if (!is_message_line(line)) continue;
    SCOPED_TRACE(line);
    const FullPath full = resolve("C:\\NET\\" + message_name(line), files);
    const std::string host = files.host_path(full.path);
    const std::string host_name = host.substr(host.find_last_of("/\\") + 1);
    ASSERT_EQ(created.count(host_name), 1u) << host;
    EXPECT_TRUE(found.insert(host_name).second) << "listed twice: " << host_name;
    // The file holds its own name: the host file really is that one.
    EXPECT_EQ(disk_->read("net/" + host_name), host_name);
    const auto dos = dos_name(host_name);
    ASSERT_TRUE(dos.has_value());
    EXPECT_EQ(line.substr(0, 12), padded_line_start(*dos));
    listed_keys.insert(dos->base + "." + dos->extension);
  }
  for (const std::string& name : created) {
    const auto dos = dos_name(name);
    if (!dos || !matches_pattern(*dos, "*.MSG")) continue;
    EXPECT_EQ(listed_keys.count(dos->base + "." + dos->extension), 1u) << "not listed: " << name;
  }
  EXPECT_GT(found.size(), 20u) << "too few names DOS can hold to show anything";
}

TEST_P(ListingTree, DirfileWithoutMessageLinesIsStillDeleted) {
  for (const std::string bytes : {"", " Volume in drive C has no label\r\nFile not found\r\n"}) {
    MessageTable table;
    read(bytes, table);
    EXPECT_EQ(table.count, 0);
    EXPECT_FALSE(disk_->exists("DIRFILE"));
  }
}

TEST_P(ListingTree, TableKeepsListingOrderAndDuplicates) {
  MessageTable table;
  read("9        MSG\r\nnoise\r\n17       MSG\r\n9        MSG\r\n", table);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.slots[1], "9.MSG");
  EXPECT_EQ(table.slots[2], "17.MSG");
  EXPECT_EQ(table.slots[3], "9.MSG");
  EXPECT_EQ(table.slots[0], "");
}

TEST_P(ListingTree, FiveHundredFitAndTheFiveHundredAndFirstRaises9) {
  std::string lines;
  for (int i = 1; i <= 500; ++i) {
    const std::string number = std::to_string(i);
    lines += number + std::string(9 - number.size(), ' ') + "MSG\r\n";
  }
  MessageTable full;
  read(lines, full);
  EXPECT_EQ(full.count, 500);
  EXPECT_EQ(full.slots[500], "500.MSG");
  MessageTable over;
  EXPECT_EQ(raised_by([&] { read(lines + "501      MSG\r\n", over); }), 9);
  EXPECT_TRUE(disk_->exists("DIRFILE"));
}

// File services whose current drive has no current directory: DIRFILE, a
// name in it, cannot be resolved, though a mail directory named from its
// root can.
class NoCurrentDirectory final : public ForwardingFileServices {
 public:
  using ForwardingFileServices::ForwardingFileServices;
  std::optional<std::string> current_directory(char) const override { return std::nullopt; }
};

// No listing is read where DIRFILE cannot be named: a run could write none,
// and its dry run ends as it does rather than reading what it listed.
TEST_P(ListingTree, ADirfileThatCannotBeNamedEndsTheRunAndItsDryRunWith53) {
  disk_->write("net/1.MSG", "x");
  for (Intent intent : {Intent::act, Intent::look}) {
    SCOPED_TRACE(intent == Intent::act ? "run" : "dry run");
    auto files = disk_->fresh_files();
    NoCurrentDirectory unnamed(*files);
    CapturingConsole console;
    Channels channels(unnamed, console);
    NoCheckPoint none;
    DirfileWrite listing = run_listing_command("C:\\NET\\", unnamed, intent);
    EXPECT_EQ(listing.listing.entries, 1u);
    EXPECT_TRUE(listing.full_path.empty());
    MessageTable table;
    std::vector<std::string> notes;
    EXPECT_EQ(raised_by([&] { read_listing(channels, unnamed, listing, table, none, notes); }), 53);
    EXPECT_EQ(table.count, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ListingTree, ::testing::Values(HostKind::memory, HostKind::real),
                         [](const auto& info) { return host_kind_name(info.param); });

}  // namespace
}  // namespace zandrel
