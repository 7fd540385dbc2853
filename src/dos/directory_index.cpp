#include "dos/directory_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zandrel {

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// Up to eight bytes of `text` from `at`, the missing ones zero. Fewer than
// eight are read as two loads that meet or overlap, each byte in its place
// as a copy of them would put it.
std::uint64_t word_at(std::string_view text, std::size_t at) {
  const char* bytes = text.data() + at;
  const std::size_t count = std::min<std::size_t>(8, text.size() - at);
  std::uint64_t word = 0;
  if (std::endian::native != std::endian::little || count == 8) {
    std::memcpy(&word, bytes, count);
    return word;
  }
  if (count >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + count - 4, 4);
    return first | static_cast<std::uint64_t>(last) << (8 * (count - 4));
  }
  if (count >= 2) {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::memcpy(&first, bytes, 2);
    std::memcpy(&last, bytes + count - 2, 2);
    return first | static_cast<std::uint64_t>(last) << (8 * (count - 2));
  }
  if (count == 1) word = static_cast<unsigned char>(bytes[0]);
  return word;
}

// The word with each of its bytes a to z taken as A to Z, eight at once:
// a byte below 0x80 whose low seven bits reach 'a' and not past 'z'.
std::uint64_t upper_word(std::uint64_t word) {
  const std::uint64_t low = word & (kEachByte * 0x7F);
  const std::uint64_t from_a = low + kEachByte * (0x80 - 'a');
  const std::uint64_t past_z = low + kEachByte * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~word & (kEachByte * 0x80);
  return word ^ (lower >> 2);
}

// Names that upper-case alike hash alike.
std::uint32_t upper_hash(std::string_view name) {
  std::uint64_t hash = (name.size() + 1) * 0x9E3779B97F4A7C15u;
  if (name.size() <= 8) {
    // Most names are one word or less: the same steps, with no loop.
    if (!name.empty()) hash = (hash ^ upper_word(word_at(name, 0))) * 0xFF51AFD7ED558CCDu;
  } else {
    for (std::size_t at = 0; at < name.size(); at += 8) {
      hash = (hash ^ upper_word(word_at(name, at))) * 0xFF51AFD7ED558CCDu;
    }
  }
  // The low bits choose the place: the high ones are mixed into them.
  hash ^= hash >> 32;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash);
}

// Whether two names of one length upper-case alike.
bool same_upper(std::string_view a, std::string_view b) {
  for (std::size_t at = 0; at < a.size(); at += 8) {
    if (upper_word(word_at(a, at)) != upper_word(word_at(b, at))) return false;
  }
  return true;
}

}  // namespace

void NameList::remove(std::size_t at) {
  unused_ += spans_[at].size;
  spans_[at] = spans_.back();
  spans_.pop_back();
  if (2 * unused_ <= bytes_.size()) return;
  std::string kept;
  kept.reserve(bytes_.size() - unused_);
  for (Span& span : spans_) {
    const auto start = static_cast<std::uint32_t>(kept.size());
    kept.append(bytes_, span.start, span.size);
    span.start = start;
  }
  bytes_ = std::move(kept);
  unused_ = 0;
}

DirectoryIndex::DirectoryIndex(const std::vector<std::string>& names) {
  for (const std::string& name : names) names_.push_back(name);
  rebuild(names_.size());
}

DirectoryIndex::DirectoryIndex(NameList names) : names_(std::move(names)) {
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

std::uint32_t DirectoryIndex::hash_of(std::string_view name) { return upper_hash(name); }

std::optional<std::string_view> DirectoryIndex::find(std::string_view name) const {
  return find(name, upper_hash(name));
}

std::optional<std::string_view> DirectoryIndex::find(std::string_view name,
                                                     std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::optional<std::string_view> first;
  for (std::size_t i = hash & mask; slots_[i].name != 0; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    const std::string_view listed = names_[slots_[i].name - 1];
    if (listed.size() != name.size() || !same_upper(listed, name)) continue;
    if (listed == name) return listed;
    if (!first || listed < *first) first = listed;
  }
  return first;
}

std::optional<std::size_t> DirectoryIndex::position_of(std::string_view name) const {
  return position_of(name, upper_hash(name));
}

std::optional<std::size_t> DirectoryIndex::position_of(std::string_view name,
                                                       std::uint32_t hash) const {
  const auto slot = slot_of(name, hash);
  if (!slot) return std::nullopt;
  return slots_[*slot].name - 1;
}

void DirectoryIndex::add(std::string_view name) {
  const std::uint32_t hash = upper_hash(name);
  if (slot_of(name, hash)) return;
  names_.push_back(name);
  if (2 * names_.size() > slots_.size()) {
    rebuild(names_.size());
  } else {
    place(static_cast<std::uint32_t>(names_.size() - 1), hash);
  }
}

void DirectoryIndex::erase(std::string_view name) {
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
  }
  names_.remove(at);
}

}  // namespace zandrel
