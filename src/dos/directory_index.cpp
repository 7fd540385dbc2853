#include "dos/directory_index.h"

#include "base/ascii.h"

#include <utility>

namespace zandrel {

namespace {

// Names that upper-case alike hash alike.
std::uint32_t upper_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(upper_ascii(c));
    hash *= 16777619u;
  }
  // The low bits choose the place: every byte is mixed into them.
  hash ^= hash >> 16;
  hash *= 0x7feb352du;
  hash ^= hash >> 15;
  return hash;
}

// Whether two names of one length upper-case alike.
bool same_upper(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::vector<std::string> names) : names_(std::move(names)) {
  rebuild(names_.size());
}

void DirectoryIndex::rebuild(std::size_t count) {
  std::size_t size = 8;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{});
  for (std::size_t at = 0; at < names_.size(); ++at) {
    place(static_cast<std::uint32_t>(at), upper_hash(names_[at]));
  }
}

void DirectoryIndex::place(std::uint32_t at, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].name != 0) i = (i + 1) & mask;
  slots_[i] = Slot{at + 1, hash};
}

std::optional<std::size_t> DirectoryIndex::slot_of(std::string_view name,
                                                   std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].name != 0; i = (i + 1) & mask) {
    if (slots_[i].hash == hash && names_[slots_[i].name - 1] == name) return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> DirectoryIndex::find(std::string_view name) const {
  const std::uint32_t hash = upper_hash(name);
  const std::size_t mask = slots_.size() - 1;
  const std::string* first = nullptr;
  for (std::size_t i = hash & mask; slots_[i].name != 0; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    const std::string& listed = names_[slots_[i].name - 1];
    if (listed.size() != name.size() || !same_upper(listed, name)) continue;
    if (listed == name) return std::string_view(listed);
    if (first == nullptr || listed < *first) first = &listed;
  }
  if (first == nullptr) return std::nullopt;
  return std::string_view(*first);
}

std::optional<std::size_t> DirectoryIndex::position_of(std::string_view name) const {
  const auto slot = slot_of(name, upper_hash(name));
  if (!slot) return std::nullopt;
  return slots_[*slot].name - 1;
}

void DirectoryIndex::add(const std::string& name) {
  const std::uint32_t hash = upper_hash(name);
  if (slot_of(name, hash)) return;
  names_.push_back(name);
  if (2 * names_.size() > slots_.size()) {
    rebuild(names_.size());
  } else {
    place(static_cast<std::uint32_t>(names_.size() - 1), hash);
  }
}

void DirectoryIndex::erase(const std::string& name) {
  const auto found = slot_of(name, upper_hash(name));
  if (!found) return;
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t at = slots_[*found].name - 1;
  // The places after the freed one that a lookup could no longer reach
  // past it move up into it, one at a time.
  std::size_t hole = *found;
  slots_[hole] = Slot{};
  for (std::size_t next = (hole + 1) & mask; slots_[next].name != 0; next = (next + 1) & mask) {
    const std::size_t home = slots_[next].hash & mask;
    const bool reached_anyway =
        hole <= next ? hole < home && home <= next : hole < home || home <= next;
    if (reached_anyway) continue;
    slots_[hole] = slots_[next];
    slots_[next] = Slot{};
    hole = next;
  }
  // The last name takes the position of the one that went.
  const auto last = static_cast<std::uint32_t>(names_.size() - 1);
  if (at != last) {
    const auto moved = slot_of(names_[last], upper_hash(names_[last]));
    slots_[*moved].name = at + 1;
    names_[at] = std::move(names_[last]);
  }
  names_.pop_back();
}

}  // namespace zandrel
