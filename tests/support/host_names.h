// How the tests name host entries: by the bytes the DOS side sees, so that
// a test that makes "net/1\xFF2.MSG" makes the entry that the program lists
// as 1\xFF2.MSG on either host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zandrel::testing {

// The host path of `relative` below the directory `root`. On Linux the
// bytes are the host's name as they are; on Windows they go through the OEM
// code page, and the path takes the long form, which keeps trailing blanks
// and dots in a name instead of dropping them.
std::filesystem::path host_entry(const std::string& root, std::string_view relative);

// Whether the host lets a file name hold control bytes (a newline, an
// escape): Linux does, Windows does not.
bool names_may_hold_control_bytes();

// Whether a diagnostic of the real host can say where a symbolic link
// leads: Linux reads the link, Windows refuses a reparse point unread.
bool link_targets_told();

// Whether the console reads the program's bytes from 0x80 up as letters of
// a code page (Windows) rather than as UTF-8 (Linux).
bool console_reads_a_code_page();

// How a diagnostic shows what the user typed, given in UTF-8: as it is on
// Linux; on Windows in the console's code page (the OEM one, with no
// console), '?' for each character it cannot spell.
std::string typed_as_shown(std::string_view utf8);

// Removes the directory `root` and everything below it, read-only entries
// and names that only the long form reaches among them, as far as it can.
void remove_tree(const std::string& root);

}  // namespace zandrel::testing
