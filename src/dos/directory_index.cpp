#include "dos/directory_index.h"

#include "base/ascii.h"

#include <algorithm>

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
  std::sort(order.begin(), order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });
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
  forget_by_upper();
}

void DirectoryIndex::forget_by_upper() {
  by_upper_.clear();
  by_upper_made_ = false;
  next_run_ = 0;
}

void DirectoryIndex::make_by_upper() const {
  by_upper_made_ = true;
  by_upper_.resize(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) by_upper_[i] = static_cast<std::uint32_t>(i);
  // names_ is in byte order already, so the index keeps that order among
  // names that upper-case alike.
  std::sort(by_upper_.begin(), by_upper_.end(), [this](std::uint32_t a, std::uint32_t b) {
    const int order = compare_upper(names_[a], names_[b]);
    return order != 0 ? order < 0 : a < b;
  });
}

std::optional<std::string> DirectoryIndex::find(const std::string& name) const {
  // Until a lookup needs the upper-cased order, the exact name is looked up
  // alone; once it is made, one search there finds the run of names that
  // upper-case alike, which holds the exact name if there is one.
  if (!by_upper_made_) {
    if (std::binary_search(names_.begin(), names_.end(), name)) return name;
    make_by_upper();
  }
  const std::size_t count = by_upper_.size();
  // Names that upper-case alike are of one length.
  auto same = [&](std::size_t at) {
    const std::string& other = names_[by_upper_[at]];
    return other.size() == name.size() && compare_upper(other, name) == 0;
  };
  // A listing read back asks for its names in this very order, so the run
  // after the last one found is tried before the search.
  std::size_t first = next_run_;
  if (!(first < count && same(first) && (first == 0 || !same(first - 1)))) {
    first = static_cast<std::size_t>(
        std::lower_bound(by_upper_.begin(), by_upper_.end(), name,
                         [this](std::uint32_t index, const std::string& wanted) {
                           return compare_upper(names_[index], wanted) < 0;
                         }) -
        by_upper_.begin());
    if (first == count || !same(first)) return std::nullopt;
  }
  // The run starts at `first`, which upper-cases alike.
  const std::string* exact = names_[by_upper_[first]] == name ? &names_[by_upper_[first]] : nullptr;
  std::size_t end = first + 1;
  for (; end < count && same(end); ++end) {
    if (exact == nullptr && names_[by_upper_[end]] == name) exact = &names_[by_upper_[end]];
  }
  next_run_ = end;
  return exact != nullptr ? *exact : names_[by_upper_[first]];
}

void DirectoryIndex::add(const std::string& name) {
  if (std::binary_search(names_.begin(), names_.end(), name)) return;
  names_.insert(std::upper_bound(names_.begin(), names_.end(), name), name);
  forget_by_upper();
}

void DirectoryIndex::erase(const std::string& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name);
  if (at == names_.end() || *at != name) return;
  names_.erase(at);
  forget_by_upper();
}

}  // namespace zandrel
