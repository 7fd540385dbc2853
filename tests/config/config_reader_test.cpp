/*
 * Runs read_configuration over a real temporary directory with a different CONFIG.DOG for each
 * case. One table pairs the file's bytes with the mail path returned, the other pairs a file that
 * cannot be used with the error number raised. Each case builds its own tree, host files, console
 * and Channels, so no open channel carries over to the next.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include "support/host_fixture.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

// The keyword counts only at the first byte of a line and needs no blank after it, so "MAILBOX x"
// gives "BOX x\". Outer spaces go, tabs stay, and a backslash is added unless one already ends the
// path.
TEST(ConfigReader, MailDirectoryPathFromConfigDog) {
  const struct {
    const char* what;
    // A std::string with an explicit length can carry NULs: the 15 counts both of them and the CR
    // LF.
    std::string bytes;
    std::string path;
  } cases[] = {
      {"no MAIL line", "SYSOP Fido\r\nADDRESS 2:2/100\r\n", ""},
      {"plain", "MAIL C:\\NET\\MAIL\r\n", "C:\\NET\\MAIL\\"},
      {"backslash kept single", "MAIL C:\\NET\\MAIL\\\r\n", "C:\\NET\\MAIL\\"},
      {"last MAIL line wins", "MAIL C:\\A\r\nMAIL C:\\B\r\n", "C:\\B\\"},
      {"last wins also when empty", "MAIL C:\\A\r\nMAIL\r\n", "\\"},
      {"keyword alone", "mail\r\n", "\\"},
      {"only blanks", "MAIL    \r\n", "\\"},
      {"MAILBOX", "MAILBOX x\r\n", "BOX x\\"},
      {"lower case, path case kept", "mail c:\\Net\r\n", "c:\\Net\\"},
      {"blank before the keyword", " MAIL C:\\NET\r\n", ""},
      {"tab before the keyword", "\tMAIL C:\\NET\r\n", ""},
      {"tab after the keyword stays", "MAIL\tC:\\NET\r\n", "\tC:\\NET\\"},
      {"inner blanks stay", "MAIL  C:\\MY NET  \r\n", "C:\\MY NET\\"},
      {"slash at the end", "MAIL C:/NET/\r\n", "C:/NET/\\"},
      {"no line end", "MAIL C:\\NET", "C:\\NET\\"},
      {"Ctrl-Z after the line", "MAIL C:\\NET\r\n\x1A", "C:\\NET\\"},
      {"Ctrl-Z straight after", "MAIL C:\\NET\x1A", "C:\\NET\\"},
      {"MAIL behind Ctrl-Z unread", "MAIL C:\\A\r\n\x1AMAIL C:\\B\r\n", "C:\\A\\"},
      {"NUL bytes dropped", std::string("MA\0IL C:\\N\0ET\r\n", 15), "C:\\NET\\"},
      {"LF-only file is one line", "MAIL C:\\NET\nSYSOP X\n", "C:\\NET\nSYSOP X\n\\"},
      {"LF-only file not starting with MAIL", "SYSOP X\nMAIL C:\\NET\n", ""},
      {"short lines", "MAI\r\nM\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.write("CONFIG.DOG", c.bytes);
    auto files = real_files_for(tree);
    CapturingConsole console;
    Channels channels(*files, console);
    NoCheckPoint none;
    EXPECT_EQ(read_configuration(channels, none).mail_path, c.path);
    // The channel must be closed on return even when no MAIL line was found.
    EXPECT_FALSE(channels.is_open(kConfigChannel));
  }
}

// Ctrl-Z ends the text, so a file that starts with it fails with 62 just as an empty one does.
TEST(ConfigReader, FailuresOfConfigDog) {
  const struct {
    const char* what;
    std::string bytes;  // "<dir>" makes a directory, "<none>" nothing
    int number;
  } cases[] = {
      {"missing", "<none>", 53},
      {"empty", "", 62},
      {"Ctrl-Z first", "\x1A" "MAIL X\r\n", 62},
      {"a directory", "<dir>", 75},
      {"a line beyond the text storage", std::string(30000, 'M') + "\r\n", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.bytes == "<dir>") {
      tree.make_directory("CONFIG.DOG");
    } else if (c.bytes != "<none>") {
      // Empty bytes still create a file, which keeps "empty" (62) apart from "missing" (53).
      tree.write("CONFIG.DOG", c.bytes);
    }
    auto files = real_files_for(tree);
    CapturingConsole console;
    Channels channels(*files, console);
    NoCheckPoint none;
    EXPECT_EQ(raised_by([&] { read_configuration(channels, none); }), c.number);
  }
}

}  // namespace
}  // namespace zandrel
