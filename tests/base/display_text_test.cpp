// What a diagnostic shows for the bytes it quotes: plain text on one line,
// which reads back to exactly those bytes.
#include "base/display_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "base/unicode_sets.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

// Reads a shown text back: \xHH is one byte, any other character itself.
std::string read_back(std::string_view shown) {
  auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\\x") == 0 && i + 4 <= shown.size()) {
      bytes += static_cast<char>(hex(shown[i + 2]) * 16 + hex(shown[i + 3]));
      i += 3;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

std::string code_point_name(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

// The rows of the escaping tables: both ends of every range of characters
// that show nothing, and the characters just outside it.
struct Edge {
  char32_t code_point;
  bool shows_nothing;
};

std::vector<Edge> edges_of_the_set() {
  std::vector<Edge> edges;
  for (const CodePointRange& range : shows_nothing_ranges()) {
    edges.push_back({range.first, true});
    edges.push_back({range.last, true});
    edges.push_back({range.first - 1, false});
    if (range.last < 0x10FFFF) edges.push_back({range.last + 1, false});
  }
  return edges;
}

// Every character that shows nothing is shown as its bytes, in a diagnostic
// and in a printed name, and the characters beside each range stand as they
// are (unless they are controls).
TEST(DisplayText, EveryCharacterThatShowsNothingIsWrittenAsItsBytes) {
  for (const Edge& edge : edges_of_the_set()) {
    const std::string name = code_point_name(edge.code_point);
    SCOPED_TRACE(name);
    const bool shows = !edge.shows_nothing && edge.code_point > 0x9F &&
                       (edge.code_point < 0xD800 || edge.code_point > 0xDFFF);
    if (!edge.shows_nothing && !shows) continue;
    const std::string character = utf8(edge.code_point);
    const std::string bytes = "1" + character + ".MSG";
    const std::string expected = shows ? bytes : "1" + testing::escaped_bytes(character) + ".MSG";
    EXPECT_EQ(displayable(bytes), expected);
    EXPECT_EQ(printable(bytes), expected);
    EXPECT_EQ(read_back(displayable(bytes)), bytes);
    // Where the console reads a code page, these bytes are its letters.
    EXPECT_EQ(displayable(bytes, TextBytes::code_page), bytes);
  }
}

TEST(DisplayText, WhatIsShownForEachKindOfByte) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"C:\\NET\\17.MSG (/srv/fido/net/17.msg)", "C:\\NET\\17.MSG (/srv/fido/net/17.msg)"},
      {"work\nzandrel: All Messages Now Flagged.", "work\\x0Azandrel: All Messages Now Flagged."},
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"tab\there, del\x7F", "tab\\x09here, del\\x7F"},
      {"1\x9B" "2J.MSG", "1\\x9B2J.MSG"},                   // a C1 byte alone is no UTF-8
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},                    // a C1 control in UTF-8
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
      {"\xE2\x82", "\\xE2\\x82"},  // a sequence cut short
      {"C:\\x1B", "C:\\x5Cx1B"},   // a backslash that would read as an escape
      {std::string("a\0b", 3), "a\\x00b"},
      // What reverses or hides the text around it.
      {"net\xE2\x80\xAEGSM.1", "net\\xE2\\x80\\xAEGSM.1"},              // U+202E
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},  // U+2028, U+2029
      {"\xE2\x80\x8E\xE2\x80\x8F", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F"},        // U+200E, U+200F
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},      // U+2066, U+2069
      {"\xE2\x80\xAA\xE2\x80\xAD", "\\xE2\\x80\\xAA\\xE2\\x80\\xAD"},        // U+202A, U+202D
      {"\xEF\xBB\xBF" "1.MSG", "\\xEF\\xBB\\xBF" "1.MSG"},                // U+FEFF
      {"\xE2\x80\x90-", "\xE2\x80\x90-"},  // a hyphen shows itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(displayable(c.bytes), c.shown);
    EXPECT_EQ(read_back(displayable(c.bytes)), c.bytes);
  }
}

// A name printed among the run's own output keeps every character that
// shows itself, and escapes only what would act on a terminal.
TEST(DisplayText, ANamePrintedKeepsWhatShowsItself) {
  const struct {
    std::string bytes;
    TextBytes text;
    std::string shown;
  } cases[] = {
      {"C:\\x.y.z\\1.MSG", TextBytes::utf8, "C:\\x.y.z\\1.MSG"},
      {"caf\xC3\xA9\\6\xE9.MSG", TextBytes::utf8, "caf\xC3\xA9\\6\xE9.MSG"},  // 0xE9 alone acts on nothing
      {"1\x9B" "2J.MSG", TextBytes::utf8, "1\\x9B2J.MSG"},
      {"\xC2\x9B" "2J", TextBytes::utf8, "\\xC2\\x9B2J"},
      {"a\nb\x1B[2J", TextBytes::utf8, "a\\x0Ab\\x1B[2J"},
      {"net\xE2\x80\xAEGSM.1", TextBytes::utf8, "net\\xE2\\x80\\xAEGSM.1"},
      {"C:\\NET\\6\x82.MSG", TextBytes::code_page, "C:\\NET\\6\x82.MSG"},
      {"C:\\NET\\\x1B[2J", TextBytes::code_page, "C:\\NET\\\\x1B[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(printable(c.bytes, c.text), c.shown);
  }
  // Diagnostics in a code page keep its letters too.
  EXPECT_EQ(displayable("C:\\NET\\6\x82.MSG", TextBytes::code_page), "C:\\NET\\6\x82.MSG");
  EXPECT_EQ(displayable("C:\\x1B\x7F", TextBytes::code_page), "C:\\x5Cx1B\\x7F");
}

TEST(DisplayText, AnyBytesAreShownAsOneLineOfPlainTextThatReadsBack) {
  std::mt19937 random(20261221);
  // Short strings over a few bytes that matter often, long ones over all.
  const std::string often = "\\x\n\r\x1B\x7F\x80\x9B\xC2\xE2\x82\xAC\xF0\x9F\x98\x80" "aZ/ ";
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(std::uniform_int_distribution<int>(0, round % 2 ? 12 : 64)(random), '\0');
    for (char& c : bytes) {
      c = round % 2 ? often[std::uniform_int_distribution<std::size_t>(0, often.size() - 1)(random)]
                    : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    const std::string shown = displayable(bytes);
    ASSERT_TRUE(testing::one_plain_line(shown + "\n")) << shown;
    ASSERT_EQ(read_back(shown), bytes) << shown;
  }
}

}  // namespace
}  // namespace zandrel
