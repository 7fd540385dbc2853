// The DOS DIR command with its output redirected to DIRFILE, done by the
// program itself: no shell is started, so nothing in the mail directory path
// can act as a command or a redirection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace zandrel {

// The DOS form of a host name: a name part of 1 to 8 characters and an
// optional extension of 1 to 3, upper-cased. nullopt for a host name that
// DOS cannot hold (too long, two dots, a leading dot, a refused character).
struct DosName {
  std::string base;
  std::string extension;
};
std::optional<DosName> dos_name(std::string_view host_name);

// Whether `name` matches the last component of a pattern (such as *.MSG) by
// the DOS wildcard rules, a to z matching A to Z.
bool matches_pattern(const DosName& name, std::string_view pattern);

// The whole DIR output for `pattern`: the header, one line per matching entry
// in byte order of the upper-cased names (name in columns 1 to 8, extension in
// 10 to 12, then the size or <DIR>, the date and the time), and the footer;
// or the header and a "File not found" or "Path not found" notice.
std::string dir_output(std::string_view pattern, HostFiles& files);

// Writes dir_output(pattern) to DIRFILE in the current directory, creating
// or replacing it. Like the command it stands for, it reports nothing: when
// DIRFILE cannot be written, the reading of it will tell.
void dir_to_dirfile(std::string_view pattern, HostFiles& files);

}  // namespace zandrel
