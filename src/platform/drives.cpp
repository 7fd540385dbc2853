#include "platform/drives.h"

namespace zandrel {

namespace {

bool holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
          path[root.size()] == '/');
}

}  // namespace

const std::optional<std::string>& DriveTable::root(char drive) const {
  static const std::optional<std::string> none;
  if (drive < 'A' || drive > 'Z') return none;
  return roots[static_cast<std::size_t>(drive - 'A')];
}

std::optional<std::string> DriveTable::directory_of(char drive) const {
  if (drive == current_drive) return current_directory;
  if (root(drive)) return std::string("\\");
  return std::nullopt;
}

DriveTable plan_drives(const std::array<std::optional<std::string>, 26>& roots,
                       const std::optional<std::string>& working_directory) {
  DriveTable table;
  table.roots = roots;
  if (!working_directory) return table;
  std::size_t best = 0;
  bool found = false;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!roots[i] || !holds(*roots[i], *working_directory)) continue;
    if (!found || roots[i]->size() > best) {
      found = true;
      best = roots[i]->size();
      table.current_drive = static_cast<char>('A' + i);
    }
  }
  if (!found) return table;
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

}  // namespace zandrel
