#include "listing/message_listing.h"

#include <gtest/gtest.h>

#include "listing/dir_command.h"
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
      {"         MSG", ".MSG"},
      {" 17      MSG", " 17.MSG"},  // only trailing blanks go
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
      {"noext", "NOEXT."},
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

class ListingTree : public ::testing::Test {
 protected:
  ListingTree() { tree_.make_directory("net"); }
  std::string dir_for(const std::string& pattern) {
    auto files = real_files_for(tree_);
    return dir_output(pattern, *files);
  }
  void read(MessageTable& table) {
    auto files = real_files_for(tree_);
    CapturingConsole console;
    Channels channels(*files, console);
    NoCheckPoint none;
    read_listing(channels, *files, table, none);
  }
  TempTree tree_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

TEST_F(ListingTree, DirListsDosNamesInOrderWithSubdirectoriesMarked) {
  for (const char* name : {"3.msg", "12.MSG", "4.Msg", "123456789.msg", "a.b.msg",
                           ".x.msg", "notes.txt", "7.MSG"}) {
    tree_.write(std::string("net/") + name, "12345");
  }
  tree_.make_directory("net/old.msg");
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

TEST_F(ListingTree, NoOtherLineHasMsgInColumns10To12) {
  tree_.make_directory("xmsg");
  tree_.write("xmsg/1.txt", "x");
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

TEST_F(ListingTree, DirfileWithoutMessageLinesIsStillDeleted) {
  for (const std::string bytes : {"", " Volume in drive C has no label\r\nFile not found\r\n"}) {
    tree_.write("DIRFILE", bytes);
    MessageTable table;
    read(table);
    EXPECT_EQ(table.count, 0);
    EXPECT_FALSE(tree_.exists("DIRFILE"));
  }
}

TEST_F(ListingTree, TableKeepsListingOrderAndDuplicates) {
  tree_.write("DIRFILE", "9        MSG\r\nnoise\r\n17       MSG\r\n9        MSG\r\n");
  MessageTable table;
  read(table);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.slots[1], "9.MSG");
  EXPECT_EQ(table.slots[2], "17.MSG");
  EXPECT_EQ(table.slots[3], "9.MSG");
  EXPECT_EQ(table.slots[0], "");
}

TEST_F(ListingTree, FiveHundredFitAndTheFiveHundredAndFirstRaises9) {
  std::string lines;
  for (int i = 1; i <= 500; ++i) {
    const std::string number = std::to_string(i);
    lines += number + std::string(9 - number.size(), ' ') + "MSG\r\n";
  }
  tree_.write("DIRFILE", lines);
  MessageTable full;
  read(full);
  EXPECT_EQ(full.count, 500);
  EXPECT_EQ(full.slots[500], "500.MSG");
  tree_.write("DIRFILE", lines + "501      MSG\r\n");
  MessageTable over;
  EXPECT_EQ(raised_by([&] { read(over); }), 9);
  EXPECT_TRUE(tree_.exists("DIRFILE"));
}

}  // namespace
}  // namespace zandrel
