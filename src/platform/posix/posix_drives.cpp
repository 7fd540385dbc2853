#include "platform/posix/posix_drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

bool holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
          path[root.size()] == '/');
}

}  // namespace

DriveTable plan_drives(const std::array<std::optional<std::string>, 26>& roots,
                       const std::optional<std::string>& working_directory) {
  DriveTable table;
  table.roots = roots;
  if (!working_directory) return table;
  const auto current = drive_holding(roots, *working_directory, holds);
  if (!current) return table;
  table.current_drive = static_cast<char>('A' + *current);
  const std::string& root = *table.root(table.current_drive);
  std::string rest = root == "/" ? *working_directory
                                 : working_directory->substr(root.size());
  std::string directory = "\\";
  for (char c : rest) {
    if (c == '/') {
      if (directory.back() != '\\') directory += '\\';
    } else {
      directory += c;
    }
  }
  if (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
  table.current_directory = directory;
  return table;
}

DriveTable drives_from_settings(const HostSettings& settings) {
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
    auto canonical = posix::real_path(*variable);
    struct stat st {};
    if (!canonical.ok() || !posix::stat_path(canonical.value, st, true).ok()) {
      no_root[i] = canonical.error == ENOTDIR ? NoRoot::not_a_directory : NoRoot::not_found;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      no_root[i] = NoRoot::not_a_directory;
      continue;
    }
    roots[i] = canonical.value;
  }
  std::optional<std::string> cwd;
  if (settings.working_directory) {
    auto canonical = posix::real_path(*settings.working_directory);
    if (canonical.ok()) cwd = canonical.value;
  }
  DriveTable table = plan_drives(roots, cwd);
  table.variables = settings.drive_variables;
  table.no_root = no_root;
  table.working_directory = cwd;
  table.working_directory_shown = cwd ? cwd : settings.working_directory;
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
