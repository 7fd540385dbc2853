#include "support/memory/memory_paths.h"

#include "platform/slash_paths.h"

namespace zandrel {

FoundPath MemoryFileSystem::found_at(const std::string& path) const {
  FoundPath found;
  std::string prefix;
  NodePtr at = root_;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      // Each step is looked up whole, so that a step past a file tells a
      // file on the way from nothing there.
      const bool on_a_file = at->kind != EntryKind::directory;
      prefix += "/" + path.substr(start, end - start);
      bool loop = false;
      at = find(prefix, Links::follow, &loop);
      if (loop) {
        found.kind = PathKind::link_loop;
        return found;
      }
      if (!at) {
        found.kind = on_a_file ? PathKind::not_a_directory : PathKind::nothing;
        return found;
      }
    }
    start = end + 1;
  }
  if (at->kind != EntryKind::directory) {
    found.kind = PathKind::not_a_directory;
    return found;
  }
  found.kind = PathKind::directory;
  found.path = path_of(*at);
  found.shown = found.path;
  return found;
}

std::array<std::optional<std::string>, 26> MemoryPaths::own_drives() const {
  std::array<std::optional<std::string>, 26> drives;
  drives['C' - 'A'] = "/";
  return drives;
}

bool MemoryPaths::is_absolute(const std::string& path) const { return slash_path_is_absolute(path); }

std::optional<PathBelow> MemoryPaths::below(const std::string& root, const std::string& path) const {
  return slash_path_below(root, path);
}

}  // namespace zandrel
