/*
 * Sorts what stands at a host path into a PathKind, and gathers the starting settings from the
 * process itself. Only a directory gets its canonical path filled in; for the other outcomes kind
 * alone carries the answer. Tests of path text go to the slash-path helpers and touch no disk.
 */
#include "platform/posix/posix_paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/host_parts.h"
#include "platform/posix/posix_syscalls.h"
#include "platform/slash_paths.h"

namespace zandrel {

std::array<std::optional<std::string>, 26> PosixPaths::own_drives() const {
  std::array<std::optional<std::string>, 26> drives;
  drives['C' - 'A'] = "/";
  return drives;
}

bool PosixPaths::is_absolute(const std::string& path) const { return slash_path_is_absolute(path); }

FoundPath PosixPaths::find(const std::string& path) {
  FoundPath found;
  const auto canonical = posix::real_path(path);
  if (!canonical.ok()) {
    // A link whose target is missing also gives ENOENT, so it counts as nothing; a refused search
    // (EACCES) falls through to unreachable.
    found.kind = canonical.error == ENOENT    ? PathKind::nothing
                 : canonical.error == ENOTDIR ? PathKind::not_a_directory
                 : canonical.error == ELOOP   ? PathKind::link_loop
                                              : PathKind::unreachable;
    return found;
  }
  struct statx st {};
  if (!posix::stat_path(canonical.value, st, true).ok()) {
    found.kind = PathKind::unreachable;
    return found;
  }
  if (!S_ISDIR(st.stx_mode)) {
    found.kind = PathKind::not_a_directory;
    return found;
  }
  found.kind = PathKind::directory;
  found.path = canonical.value;
  found.shown = canonical.value;
  return found;
}

std::optional<PathBelow> PosixPaths::below(const std::string& root, const std::string& path) const {
  return slash_path_below(root, path);
}

HostSettings settings_from_environment() {
  HostSettings settings;
  // The process's own environment: viewed where it is, not copied.
  settings.environment = posix::environment();
  auto cwd = posix::working_directory();
  if (cwd.ok()) settings.working_directory = cwd.value;
  // getcwd fails with ENOENT once the current directory has been deleted; on success error is 0,
  // so this stays false.
  settings.working_directory_removed = cwd.error == ENOENT;
  settings.working_directory_is_current = true;
  return settings;
}

}  // namespace zandrel
