// The drive table: which host directory is the root of each drive letter,
// which drive is current and what its current directory is, planned once
// for every host from the drive settings and what the host finds at the
// paths they name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_paths.h"
#include "platform/host_settings.h"

namespace zandrel {

// Why a drive letter has no root.
enum class NoRoot {
  has_one,          // the drive has a root
  not_set,          // no ZANDREL_DRIVE_<L>, and the host has no drive of that letter
  empty,            // the variable is set to nothing
  not_absolute,     // the variable holds no absolute path
  not_found,        // it names nothing that exists
  not_a_directory,  // it names a file
  link_loop,        // it runs through symbolic links that lead to one another
};

struct DriveTable {
  // Host directories in the host's canonical form, index 0 for A:.
  std::array<std::optional<std::string>, 26> roots;
  // Of each letter, the value of ZANDREL_DRIVE_<L> when it is set, as a
  // diagnostic shows it, and why the drive has no root when it has none.
  std::array<std::optional<std::string>, 26> variables;
  std::array<NoRoot, 26> no_root{};
  // The host's working directory, in the form of the roots, and as
  // diagnostics show it; nullopt when it could not be learnt.
  std::optional<std::string> working_directory;
  std::optional<std::string> working_directory_shown;
  // The working directory had been removed when it was looked for.
  bool working_directory_removed = false;
  // Variables the host keeps apart from ZANDREL_DRIVE_<L> by letter case
  // alone (ZANDREL_DRIVE_c, Zandrel_Drive_C), which are not read.
  std::vector<std::string> unread_variables;
  char current_drive = 'C';
  // Of the current drive, "\home\fido" in the host's spelling; nullopt when
  // no drive holds the host's working directory.
  std::optional<std::string> current_directory;

  // The root of `drive` ('A' to 'Z'); nullopt for a drive that does not
  // exist or a byte that is no drive letter.
  const std::optional<std::string>& root(char drive) const;
  // The current directory of `drive`: its root "\" unless it is the current
  // drive; nullopt when the drive does not exist.
  std::optional<std::string> directory_of(char drive) const;
  // Why `drive` has no current directory, naming the setting behind it
  // ("ZANDREL_DRIVE_D is not set", "ZANDREL_DRIVE_C=net is not an absolute
  // path", "the working directory /home/fido is on no drive", "the working
  // directory was removed"); empty when it has one.
  std::string why_unavailable(char drive) const;
  // For each of `unread_variables`, that it is not read and the name that
  // is ("ZANDREL_DRIVE_c is not read: the drive settings are named in
  // capitals, as ZANDREL_DRIVE_C").
  std::vector<std::string> unread_settings() const;
};

// The drive table of `settings` over `paths`. ZANDREL_DRIVE_<L> (L an
// upper-case letter) makes the directory it names the root of L:, in its
// form with every link resolved; a letter without its variable keeps the
// host's own drive of that letter, if any. A variable that is set counts
// only when it holds the absolute path of an existing directory; else the
// drive has none, and the table keeps why. Where the host tells names apart
// by letter case, a variable named so in another case is not read, and the
// table keeps its name. The current drive is the one whose root holds the
// working directory, the deepest root winning and the lower letter on a
// tie; its current directory is the rest of the working directory, in the
// host's spelling.
DriveTable plan_drives(const HostSettings& settings, HostPaths& paths);

}  // namespace zandrel
