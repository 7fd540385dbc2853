/*
 * Answers path questions about the memory tree by slash-path rules, with one drive of its own:
 * index 2, 'C' - 'A', holds "/", the other 25 stay empty.
 */
#include "support/memory/memory_paths.h"

#include "platform/slash_paths.h"

namespace zandrel {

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
