// The drive table: which host directory is the root of each drive letter,
// which drive is current and what its current directory is. Each host plans
// its own table; the lookups here are the same for all of them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace zandrel {

struct DriveTable {
  // Host directories in the host's canonical form, index 0 for A:.
  std::array<std::optional<std::string>, 26> roots;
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
};

// The drive whose root holds `working`: the deepest root wins, the lower
// letter on a tie; nullopt when none does. `holds(root, path)` is the host's
// own test, in its own spelling of paths.
template <class Path, class Holds>
std::optional<std::size_t> drive_holding(const std::array<std::optional<Path>, 26>& roots,
                                         const Path& working, Holds holds) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!roots[i] || !holds(*roots[i], working)) continue;
    if (!best || roots[i]->size() > roots[*best]->size()) best = i;
  }
  return best;
}

}  // namespace zandrel
