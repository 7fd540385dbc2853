#include "platform/posix/posix_drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/posix/posix_syscalls.h"

namespace zandrel {

DriveTable drives_from_settings(const HostSettings& settings) {
  // A drive's setting is often the working directory itself: each path is
  // resolved once.
  std::map<std::string, posix::Sys<std::string>> resolved;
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
    if (variable->empty() || (*variable)[0] != '/') {
      no_root[i] = NoRoot::not_absolute;
      continue;
    }
    const auto& canonical = real_path(*variable);
    struct statx st {};
    if (!canonical.ok() || !posix::stat_path(canonical.value, st, true).ok()) {
      no_root[i] = canonical.error == ENOTDIR ? NoRoot::not_a_directory : NoRoot::not_found;
      continue;
    }
    if (!S_ISDIR(st.stx_mode)) {
      no_root[i] = NoRoot::not_a_directory;
      continue;
    }
    roots[i] = canonical.value;
  }
  std::optional<std::string> cwd;
  if (settings.working_directory) {
    const auto& canonical = real_path(*settings.working_directory);
    if (canonical.ok()) cwd = canonical.value;
  }
  DriveTable table = plan_drives(roots, cwd);
  table.variables = settings.drive_variables;
  table.no_root = no_root;
  if (!cwd) table.working_directory_shown = settings.working_directory;
  return table;
}

HostSettings settings_from_environment() {
  HostSettings settings;
  std::string name = "ZANDREL_DRIVE_A";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name.back() = letter;
    if (const char* value = std::getenv(name.c_str())) {
      settings.drive_variables[static_cast<std::size_t>(letter - 'A')] = value;
    }
  }
  auto cwd = posix::working_directory();
  if (cwd.ok()) settings.working_directory = cwd.value;
  settings.working_directory_is_current = true;
  return settings;
}

}  // namespace zandrel
