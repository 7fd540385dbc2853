/*
 * Lays out the trees that whole runs of zandrel work on, spells out the reports expected and
 * compares a tree before and after. A test fills a TempTree, has options_in point the run at it,
 * and can hold the outcome against texts that begin with banner_line; `refuses` walks that whole
 * path by itself. Snapshots are plain maps apart from the tree, so the first must be taken before
 * the run. The remaining functions supply characters and names for test cases and judge a line's
 * bytes.
 */
#include "support/run_support.h"

#include "base/unicode_sets.h"
#include "base/version.h"
#include "support/host_names.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

namespace zandrel::testing {

std::string banner_line() { return std::string(kBanner) + "\r\n"; }

std::string banner_then_error(int number) {
  return banner_line() + "Error: " + std::to_string(number) + " \r\n";
}

std::string no_messages_report() {
  return banner_line() + "No Netmail messages to process.\r\n\r\r\n\n\r\n";
}

std::string report_before_flagging(const std::string& highest) {
  return banner_line() + "Highest message: " + highest + "\r\n\r\r\n";
}

std::string flagged_report(const std::string& highest) {
  return report_before_flagging(highest) + "All Messages Now Flagged.\r\n\r\r\n\n\r\n";
}

void mail_setup(const TempTree& tree, std::initializer_list<const char*> messages,
                std::size_t size) {
  // This path leads to the `net` made below only where C: stands for the tree, which options_in
  // arranges through ZANDREL_DRIVE_C.
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.make_directory("net");
  for (const char* name : messages) tree.write(std::string("net/") + name, patterned_bytes(size));
}

RunOptions options_in(const TempTree& tree, std::vector<std::string> arguments) {
  RunOptions options;
  options.directory = tree.path();
  options.environment["ZANDREL_DRIVE_C"] = tree.path();
  options.arguments = std::move(arguments);
  return options;
}

RunOutcome run_in(const TempTree& tree) { return run_zandrel(options_in(tree)); }

// Links to directories are listed but not entered, and a directory that cannot be read throws
// instead of leaving a gap in the map. Times and permissions are not recorded.
std::map<std::string, std::string> snapshot(const TempTree& tree) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(tree.path()); it != fs::recursive_directory_iterator();
       ++it) {
    // Lexically: a symbolic link is an entry of its own, not where it leads.
    const std::string relative = it->path().lexically_relative(tree.path()).generic_string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries[relative] = "<link to " + fs::read_symlink(it->path()).generic_string() + ">";
    } else if (fs::is_directory(status)) {
      entries[relative] = "<directory>";
    } else if (fs::is_regular_file(status)) {
      entries[relative] = tree.read(relative);
    } else {
      // Not read: a named pipe without a writer would block the test.
      entries[relative] = "<other>";
    }
  }
  return entries;
}

::testing::AssertionResult same_entries(const std::map<std::string, std::string>& actual,
                                       const std::map<std::string, std::string>& expected) {
  std::string differences;
  auto describe = [](const std::map<std::string, std::string>& entries, const std::string& name) {
    auto at = entries.find(name);
    if (at == entries.end()) return std::string("missing");
    if (at->second.size() > 60) return std::to_string(at->second.size()) + " bytes";
    return "\"" + at->second + "\"";
  };
  std::map<std::string, bool> names;
  for (const auto& entry : actual) names[entry.first] = true;
  for (const auto& entry : expected) names[entry.first] = true;
  for (const auto& [name, unused] : names) {
    (void)unused;
    auto a = actual.find(name);
    auto e = expected.find(name);
    if (a != actual.end() && e != expected.end() && a->second == e->second) continue;
    differences += "\n  " + name + ": " + describe(actual, name) + " where " +
                   describe(expected, name) + " was expected";
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the tree differs:" << differences;
}

std::string lf_lines(std::string text) {
  // The search goes on from where the \r stood, so each line end loses one \r: "\r\r\n" becomes
  // "\r\n", not "\n".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

::testing::AssertionResult refuses(const std::vector<std::string>& arguments,
                                   const std::string& told) {
  TempTree tree;
  // Messages are there to be handled, so that a run that went ahead despite its arguments could
  // show in the tree.
  mail_setup(tree, {"1.MSG", "2.MSG"});
  const auto before = snapshot(tree);
  const RunOutcome outcome = run_zandrel(options_in(tree, arguments));
  const std::string expected = typed_as_shown(
      "zandrel: " + told + "; usage: zandrel [--dry-run | -n] [--help | -h | /?] [--version]\n");
  if (outcome.status != 2 || !outcome.out.empty() || lf_lines(outcome.err) != expected) {
    return ::testing::AssertionFailure()
           << "status " << outcome.status << ", standard output \"" << outcome.out
           << "\", standard error \"" << outcome.err << "\" where \"" << expected
           << "\" was expected";
  }
  return same_entries(snapshot(tree), before);
}

namespace {

UnicodeCharacter unicode_character(char32_t code_point) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code_point));
  return {utf8(code_point), number};
}

}  // namespace

std::string escaped_bytes(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    char hex[5];
    // Where char is signed, a byte such as 0xE2 would without the cast be widened to FFFFFFE2, and
    // the buffer would cut it to "\xFF".
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    shown += hex;
  }
  return shown;
}

std::vector<UnicodeCharacter> characters_that_show_nothing() {
  std::vector<UnicodeCharacter> characters;
  for (const CodePointRange& range : shows_nothing_ranges()) {
    characters.push_back(unicode_character(range.first));
    // The two ends stand for the whole range; a range of one character gives it once.
    if (range.last != range.first) characters.push_back(unicode_character(range.last));
  }
  return characters;
}

std::vector<UnicodeCharacter> unicode_dashes() {
  std::vector<UnicodeCharacter> characters;
  for (const NamedCodePoint& dash : dashes()) {
    if (dash.code_point != U'-') characters.push_back(unicode_character(dash.code_point));
  }
  return characters;
}

// Other characters are dropped and start a new word: "no-break space" gives "NoBreakSpace",
// "U+00AD" gives "U00AD". Texts that differ only in punctuation can come out alike, and one
// without ASCII letters or digits comes out empty.
std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (char c : what) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      word_start = true;
      continue;
    }
    name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

bool one_plain_line(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return false;
  // The first line end must also close the text, so a second line or a lone \r fails, while "\n"
  // alone passes as an empty line.
  const std::string_view rest = text.substr(end);
  if (rest != "\n" && rest != "\r\n") return false;
  const std::string_view line = text.substr(0, end);
  if (console_reads_a_code_page()) {
    // What a byte from 0x80 up means depends on the code page, so only the ASCII control bytes are
    // refused.
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0x80 to 0xC1 start no character: they are continuation bytes or leads of overlong two-byte
    // forms.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > line.size()) return false;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // E2 80 94 goes 0x2, 0x80, 0x2014.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(line[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (E0 80 AF gives 0x2F, below 0x800), surrogates, and the controls 0x80
    // to 0x9F, which are well formed in two bytes: C2 85 gives 0x85.
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        code <= 0x9F) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace zandrel::testing
