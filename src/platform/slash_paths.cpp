/*
 * Compares and splits paths by their text alone, asking nothing of the host.
 */
#include "platform/slash_paths.h"

namespace zandrel {

bool slash_path_is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::optional<PathBelow> slash_path_below(const std::string& root, const std::string& path) {
  const bool holds = root == "/" ? slash_path_is_absolute(path)
                                 : path == root || (path.size() > root.size() &&
                                                    path.compare(0, root.size(), root) == 0 &&
                                                    path[root.size()] == '/');
  if (!holds) return std::nullopt;
  PathBelow below;
  std::string name;
  // Runs one step past the last byte, so that the end of the path closes the last name. Empty
  // names from doubled or trailing slashes are dropped: root "/a" and path "/a/b//c" give b and c.
  for (std::size_t at = root == "/" ? 0 : root.size(); at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') {
      name += path[at];
      continue;
    }
    if (!name.empty()) below.names.push_back(std::move(name));
    name.clear();
  }
  return below;
}

}  // namespace zandrel
