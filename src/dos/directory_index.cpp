#include "dos/directory_index.h"

#include <cstring>
#include <utility>

namespace zandrel {

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// The bytes of a name shorter than eight as one word: the first four
// and the last four, which overlap, for a name of four or more, otherwise
// each byte in its place and the rest zero.
std::uint64_t short_word(const char* bytes, std::size_t size) {
  std::uint64_t word = 0;
  if (size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    return first | static_cast<std::uint64_t>(last) << 32;
  }
  for (std::size_t at = 0; at < size; ++at) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * at);
  }
  return word;
}

// Calls `take` with words of `name` that together cover every byte: whole
// words, the last of them overlapping the one before when the length is
// no multiple of eight; one short word for a name shorter than that, and
// none for an empty one.
template <class Take>
void each_word(std::string_view name, Take take) {
  const std::size_t size = name.size();
  if (size < 8) {
    if (size != 0) take(short_word(name.data(), size));
    return;
  }
  for (std::size_t at = 0;; at += 8) {
    if (at + 8 > size) at = size - 8;
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    take(word);
    if (at + 8 == size) return;
  }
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
  each_word(name, [&hash](std::uint64_t word) {
    hash = (hash ^ upper_word(word)) * 0xFF51AFD7ED558CCDu;
  });
  // The low bits choose the place: the high ones are mixed into them.
  hash ^= hash >> 32;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash);
}

// Whether `same` holds for the words of two names of one length, taken
// so that together they cover every byte: whole words, the last of them
// overlapping the one before when the length is no multiple of eight.
// Each byte is compared with the byte of the other name in its place, so
// that any test of bytes one by one may be made a word at a time.
template <class Same>
bool words_agree(std::string_view a, std::string_view b, Same same) {
  const std::size_t size = a.size();
  if (size < 8) return same(short_word(a.data(), size), short_word(b.data(), size));
  for (std::size_t at = 0;; at += 8) {
    if (at + 8 > size) at = size - 8;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (!same(x, y)) return false;
    if (at + 8 == size) return true;
  }
}

// Whether two names of one length upper-case alike; `exact` is set when
// they are the very same bytes. Words that are the same bytes need no
// upper-casing.
bool same_upper(std::string_view a, std::string_view b, bool& exact) {
  exact = true;
  return words_agree(a, b, [&exact](std::uint64_t x, std::uint64_t y) {
    if (x == y) return true;
    exact = false;
    return upper_word(x) == upper_word(y);
  });
}

// Whether two names are the very same bytes, compared a word at a time:
// the names an index holds are short.
bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return words_agree(a, b, [](std::uint64_t x, std::uint64_t y) { return x == y; });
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
    if (slots_[i].hash == hash && same_bytes(names_[slots_[i].name - 1], name)) return i;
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
    bool exact = false;
    if (listed.size() != name.size() || !same_upper(listed, name, exact)) continue;
    if (exact) return listed;
    if (!first || listed < *first) first = listed;
  }
  return first;
}

std::optional<std::size_t> DirectoryIndex::position_of(std::string_view name) const {
  return position_of(name, upper_hash(name));
}

std::optional<std::size_t> DirectoryIndex::position_of(std::string_view name,
                                                       std::uint32_t hash) const {
  // The walk of slot_of(), giving the name's position where it stops.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].name != 0; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i].name - 1;
    if (slots_[i].hash == hash && same_bytes(names_[at], name)) return at;
  }
  return std::nullopt;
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
