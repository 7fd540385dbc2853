/*
 * Builds the drive table in two steps: settings_from_environment() collects the variables and the
 * working directory as plain values, and drives_from_settings() asks the file system what they
 * lead to. Each letter leaves the second step with either a canonical root or a reason for having
 * none. Roots and working directory both reach plan_drives() in canonical form, so a link in the
 * spelling of one cannot make them differ.
 */
#include "platform/posix/posix_drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>

#include "base/ascii.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

DriveTable drives_from_settings(const HostSettings& settings) {
  // A drive's setting is often the working directory itself: each path is
  // resolved once.
  std::map<std::string, posix::Sys<std::string>> resolved;
  // Failures are kept like successes. The reference handed out stays good while later paths are
  // added, since a std::map does not move its elements.
  auto real_path = [&resolved](const std::string& path) -> const posix::Sys<std::string>& {
    auto found = resolved.find(path);
    if (found == resolved.end()) found = resolved.emplace(path, posix::real_path(path)).first;
    return found->second;
  };
  std::array<std::optional<std::string>, 26> roots;
  std::array<NoRoot, 26> no_root{};
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto& variable = settings.drive_variables[i];
    if (!variable) {
      if (i == 'C' - 'A') {
        roots[i].emplace(1, '/');  // the host root
      } else {
        no_root[i] = NoRoot::not_set;
      }
      continue;
    }
    if (variable->empty()) {
      no_root[i] = NoRoot::empty;
      continue;
    }
    if ((*variable)[0] != '/') {
      no_root[i] = NoRoot::not_absolute;
      continue;
    }
    const auto& canonical = real_path(*variable);
    struct statx st {};
    if (!canonical.ok() || !posix::stat_path(canonical.value, st, true).ok()) {
      // Only a failure to resolve the path picks a closer reason; anything else, a refused
      // permission among them, counts as not found.
      no_root[i] = canonical.error == ENOTDIR ? NoRoot::not_a_directory
                   : canonical.error == ELOOP ? NoRoot::link_loop
                                              : NoRoot::not_found;
      continue;
    }
    if (!S_ISDIR(st.stx_mode)) {
      no_root[i] = NoRoot::not_a_directory;
      continue;
    }
    roots[i] = canonical.value;
  }
  std::optional<std::string> cwd;
  bool removed = settings.working_directory_removed;
  if (settings.working_directory) {
    const auto& canonical = real_path(*settings.working_directory);
    if (canonical.ok()) cwd = canonical.value;
    removed = removed || canonical.error == ENOENT;
  }
  DriveTable table = plan_drives(roots, cwd);
  table.variables = settings.drive_variables;
  table.no_root = no_root;
  table.unread_variables = settings.unread_drive_variables;
  table.working_directory_removed = !cwd && removed;
  if (!cwd) table.working_directory_shown = settings.working_directory;
  return table;
}

namespace {

// Whether `name` is ZANDREL_DRIVE_<L> in some other letter case.
bool drive_variable_in_other_case(std::string_view name) {
  constexpr std::string_view kPrefix = "ZANDREL_DRIVE_";
  if (name.size() != kPrefix.size() + 1) return false;
  bool other_case = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char upper = upper_ascii(c);
    // The prefix must match and the last character be a letter, in either case: zandrel_drive_c
    // gives true, ZANDREL_DRIVE_1 false, and ZANDREL_DRIVE_C false too, having no lower-case
    // letter.
    if (i < kPrefix.size() ? upper != kPrefix[i] : upper < 'A' || upper > 'Z') return false;
    other_case = other_case || upper != c;
  }
  return other_case;
}

}  // namespace

HostSettings settings_from_environment() {
  HostSettings settings;
  std::string name = "ZANDREL_DRIVE_A";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name.back() = letter;
    if (const char* value = std::getenv(name.c_str())) {
      // A variable set to nothing is kept as an empty string, not as unset: even C: then gets no
      // root instead of the host root.
      settings.drive_variables[static_cast<std::size_t>(letter - 'A')] = value;
    }
  }
  for (const std::string& name : posix::environment_names()) {
    if (drive_variable_in_other_case(name)) settings.unread_drive_variables.push_back(name);
  }
  auto cwd = posix::working_directory();
  if (cwd.ok()) settings.working_directory = cwd.value;
  settings.working_directory_removed = cwd.error == ENOENT;
  settings.working_directory_is_current = true;
  return settings;
}

}  // namespace zandrel
