// The names of the entries of one directory of a temporary tree, for tests
// that check what a run left there and nothing else.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_tree.h"

namespace zandrel::testing {

// The names in the directory `relative` of the tree ("" its top).
inline std::set<std::string> entries_of(const TempTree& tree, const std::string& relative) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree / relative)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace zandrel::testing
