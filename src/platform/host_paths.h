// What a host finds at its own paths, for the drive settings: whether a
// path is absolute, what stands there, which directory holds which, and how
// a diagnostic shows a path. A host only reports; which setting makes which
// drive, and what the user is told, is decided above it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

// How the host's environment tells its variables' names apart.
enum class NameCase {
  exact,  // by every byte: ZANDREL_DRIVE_c is another variable (POSIX)
  blind,  // without regard to letter case: ZANDREL_DRIVE_c is the same one (Windows)
};

enum class PathKind {
  directory,
  not_a_directory,  // a file, or a file on the way to it
  nothing,          // nothing of that name
  link_loop,        // symbolic links that lead to one another
  unreachable,      // the host could not look (no permission on the way, ...)
};

struct FoundPath {
  PathKind kind = PathKind::nothing;
  // Of a directory: the path with every link resolved, in the form the
  // host's file system takes a root in; and how a diagnostic shows it.
  std::string path;
  std::string shown;
};

// Whether the names below a root can be given to DOS.
enum class Spelling {
  dos,   // every name is DOS bytes as it stands
  none,  // a name has no DOS spelling (a character outside the code page)
};

struct PathBelow {
  // The names from the root down to the path, none empty; none at the root.
  std::vector<std::string> names;
  Spelling spelling = Spelling::dos;
};

class HostPaths {
 public:
  virtual ~HostPaths() = default;

  virtual NameCase environment_names() const = 0;
  // The root of each drive letter the host has of its own, in the form of
  // FoundPath::path, index 0 for A:.
  virtual std::array<std::optional<std::string>, 26> own_drives() const = 0;
  virtual bool is_absolute(const std::string& path) const = 0;
  virtual FoundPath find(const std::string& path) = 0;
  // The names of `path` below the directory `root`, both in the form of
  // FoundPath::path; nullopt when `root` does not hold `path`.
  virtual std::optional<PathBelow> below(const std::string& root, const std::string& path) const = 0;
  // How a diagnostic shows the host path `path`, as the user wrote it.
  virtual std::string shown(const std::string& path) const = 0;
};

}  // namespace zandrel
