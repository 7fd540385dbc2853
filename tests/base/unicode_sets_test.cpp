// The sets taken from Unicode's data: what shows nothing and the dashes.
#include "base/unicode_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zandrel {
namespace {

std::string code_point_name(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

// The set is read from Unicode's data: whatever the version, it holds the
// characters that hide or reorder a name, and it is in the order the
// lookup needs.
TEST(UnicodeSets, WhatShowsNothingHoldsEveryKindOfHiddenCharacter) {
  const struct {
    char32_t code_point;
    const char* what;
  } hidden[] = {
      {0x00AD, "the soft hyphen"},          {0x061C, "the Arabic letter mark"},
      {0x115F, "a Hangul filler"},          {0x180E, "the Mongolian vowel separator"},
      {0x200B, "the zero-width space"},     {0x200D, "the zero-width joiner"},
      {0x200E, "a direction mark"},         {0x2028, "the line separator"},
      {0x2029, "the paragraph separator"},  {0x202E, "an override"},
      {0x2060, "the word joiner"},          {0x2066, "an isolate"},
      {0x206A, "a deprecated format character"}, {0x3164, "the Hangul filler"},
      {0xFE00, "a variation selector"},     {0xFEFF, "the byte order mark"},
      {0xFFF9, "an interlinear annotation"}, {0xE0041, "a tag character"},
      {0xE0100, "a supplementary variation selector"},
  };
  for (const auto& c : hidden) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(shows_nothing(c.code_point)) << code_point_name(c.code_point);
  }
  for (char32_t shows : {U'-', U'a', U' ', U'\u00E9', U'\u2010', U'\u3000', U'\uFFFD'}) {
    EXPECT_FALSE(shows_nothing(shows)) << code_point_name(shows);
  }
  const auto ranges = shows_nothing_ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << code_point_name(ranges[i].first);
    if (i > 0) {
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << code_point_name(ranges[i].first);
    }
  }
  EXPECT_FALSE(unicode_version().empty());
}

TEST(UnicodeSets, TheDashesAreUnicodesWithTheirNames) {
  EXPECT_EQ(dash_name(U'-'), "HYPHEN-MINUS");
  EXPECT_EQ(dash_name(U'\u2013'), "EN DASH");
  EXPECT_EQ(dash_name(U'\u2212'), "MINUS SIGN");
  EXPECT_EQ(dash_name(U'\u00AD'), std::nullopt);  // a format character, not a dash
  EXPECT_EQ(dash_name(U'a'), std::nullopt);
  const auto set = dashes();
  for (std::size_t i = 1; i < set.size(); ++i) {
    EXPECT_LT(set[i - 1].code_point, set[i].code_point) << code_point_name(set[i].code_point);
    EXPECT_EQ(dash_name(set[i].code_point), set[i].name);
  }
}

// UTF-8 read and written back, at both ends of each length.
TEST(UnicodeSets, Utf8ReadsBackWhatItWrites) {
  for (char32_t code_point : {U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    SCOPED_TRACE(code_point_name(code_point));
    const std::string bytes = utf8(code_point);
    char32_t read = 0;
    EXPECT_EQ(utf8_sequence(bytes + "x", read), bytes.size());
    EXPECT_EQ(read, code_point);
  }
  char32_t read = 0;
  for (const char* not_utf8 : {"a", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", ""}) {
    EXPECT_EQ(utf8_sequence(not_utf8, read), 0u) << not_utf8;
  }
}

}  // namespace
}  // namespace zandrel
