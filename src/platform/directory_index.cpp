/*
 * Answers exact names by binary search over the sorted list, others through a map from upper-cased
 * spelling to position in that list, so whatever changes the list must call rebuild().
 */
#include "platform/directory_index.h"

#include <algorithm>

namespace zandrel {

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

DirectoryIndex::DirectoryIndex(std::vector<std::string> names)
    : names_(std::move(names)) {
  rebuild();
}

void DirectoryIndex::rebuild() {
  std::sort(names_.begin(), names_.end());
  first_by_upper_.clear();
  first_by_upper_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // With README and readme both held, README sorts first and readme is not entered, so looking
    // up ReadMe gives README.
    first_by_upper_.emplace(upper_ascii(names_[i]), i);  // keeps the first
  }
}

std::optional<std::string> DirectoryIndex::find(const std::string& name) const {
  if (std::binary_search(names_.begin(), names_.end(), name)) return name;
  auto hit = first_by_upper_.find(upper_ascii(name));
  if (hit == first_by_upper_.end()) return std::nullopt;
  return names_[hit->second];
}

void DirectoryIndex::add(const std::string& name) {
  // A second copy would survive one erase().
  if (std::binary_search(names_.begin(), names_.end(), name)) return;
  names_.push_back(name);
  rebuild();
}

void DirectoryIndex::erase(const std::string& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name);
  // lower_bound may stop at a later name.
  if (at == names_.end() || *at != name) return;
  names_.erase(at);
  rebuild();
}

}  // namespace zandrel
