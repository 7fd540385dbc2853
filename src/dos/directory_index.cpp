#include "dos/directory_index.h"

#include "base/ascii.h"

#include <algorithm>
#include <cstdint>

namespace zandrel {

namespace {

// Compares two names as their upper-cased spellings would compare.
int compare_upper(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(upper_ascii(a[i]));
    const auto y = static_cast<unsigned char>(upper_ascii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The index's order: by the upper-cased names, then by the bytes.
bool listed_before(const std::string& a, const std::string& b) {
  const int order = compare_upper(a, b);
  return order != 0 ? order < 0 : a < b;
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::vector<std::string> names)
    : names_(std::move(names)) {
  rebuild();
}

void DirectoryIndex::rebuild() {
  // The order is found over indices, which move cheaply, and each name is
  // then moved into its place once.
  std::vector<std::uint32_t> order(names_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return listed_before(names_[a], names_[b]);
  });
  // In place, a cycle of the order at a time: a directory of many names is
  // never held twice.
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    std::string first = std::move(names_[start]);
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = order[at];
      order[at] = at;
      if (from == start) {
        names_[at] = std::move(first);
        break;
      }
      names_[at] = std::move(names_[from]);
      at = from;
    }
  }
  next_run_ = 0;
}

std::optional<std::size_t> DirectoryIndex::run_of(const std::string& name) const {
  const std::size_t count = names_.size();
  // Names that upper-case alike are of one length.
  auto same = [&](std::size_t at) {
    return names_[at].size() == name.size() && compare_upper(names_[at], name) == 0;
  };
  // A listing read back asks for its names in this very order, so the run
  // after the last one found is tried before the search.
  std::size_t first = next_run_;
  if (first < count && same(first) && (first == 0 || !same(first - 1))) return first;
  first = static_cast<std::size_t>(
      std::lower_bound(names_.begin(), names_.end(), name,
                       [](const std::string& listed, const std::string& wanted) {
                         return compare_upper(listed, wanted) < 0;
                       }) -
      names_.begin());
  if (first == count || !same(first)) return std::nullopt;
  return first;
}

std::optional<std::string> DirectoryIndex::find(const std::string& name) const {
  const auto first = run_of(name);
  if (!first) return std::nullopt;
  // The exact name, if it is there, stands in the run: the first of the
  // run otherwise.
  const std::string* exact = nullptr;
  std::size_t end = *first;
  for (; end < names_.size() && names_[end].size() == name.size() &&
         compare_upper(names_[end], name) == 0;
       ++end) {
    if (exact == nullptr && names_[end] == name) exact = &names_[end];
  }
  next_run_ = end;
  return exact != nullptr ? *exact : names_[*first];
}

void DirectoryIndex::add(const std::string& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, listed_before);
  if (at != names_.end() && *at == name) return;
  names_.insert(at, name);
  next_run_ = 0;
}

void DirectoryIndex::erase(const std::string& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, listed_before);
  if (at == names_.end() || *at != name) return;
  names_.erase(at);
  next_run_ = 0;
}

}  // namespace zandrel
