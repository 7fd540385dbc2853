// The drive table: which host directory is the root of each drive letter,
// which drive is current and what its current directory is.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace zandrel {

struct DriveTable {
  // Canonical host directories, index 0 for A:.
  std::array<std::optional<std::string>, 26> roots;
  char current_drive = 'C';
  // Of the current drive, "\home\fido" in the host's spelling; nullopt when
  // no drive holds the host's working directory.
  std::optional<std::string> current_directory;

  const std::optional<std::string>& root(char drive) const;
  std::optional<std::string> directory_of(char drive) const;
};

// The current drive is the one whose root holds `working_directory`, the
// deepest root winning and the lower letter on a tie. Both the roots and the
// working directory must be canonical already.
DriveTable plan_drives(const std::array<std::optional<std::string>, 26>& roots,
                       const std::optional<std::string>& working_directory);

}  // namespace zandrel
