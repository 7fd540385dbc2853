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
  exact_.clear();
  first_by_upper_.clear();
  for (const std::string& name : names_) {
    exact_.insert(name);
    first_by_upper_.emplace(upper_ascii(name), name);  // keeps the first
  }
}

std::optional<std::string> DirectoryIndex::find(const std::string& name) const {
  if (exact_.count(name) != 0) return name;
  auto hit = first_by_upper_.find(upper_ascii(name));
  if (hit == first_by_upper_.end()) return std::nullopt;
  return hit->second;
}

void DirectoryIndex::add(const std::string& name) {
  if (exact_.count(name) != 0) return;
  names_.push_back(name);
  rebuild();
}

void DirectoryIndex::erase(const std::string& name) {
  auto at = std::find(names_.begin(), names_.end(), name);
  if (at == names_.end()) return;
  names_.erase(at);
  rebuild();
}

}  // namespace zandrel
