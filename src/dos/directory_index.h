// The names of one host directory, looked up as the case-blind DOS file
// system would: the entry of exactly that name first, otherwise the first
// entry in byte order that equals it with a to z taken as A to Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Names one after another in one buffer, each by its position: a list of
// them is made, and copied, without a string for each.
class NameList {
 public:
  std::size_t size() const { return spans_.size(); }
  std::string_view operator[](std::size_t at) const {
    return {bytes_.data() + spans_[at].start, spans_[at].size};
  }
  void push_back(std::string_view name) {
    spans_.push_back(Span{static_cast<std::uint32_t>(bytes_.size()),
                          static_cast<std::uint32_t>(name.size())});
    bytes_.append(name);
  }
  // The last name takes the position of the one at `at`.
  void remove(std::size_t at);

 private:
  struct Span {
    std::uint32_t start;
    std::uint32_t size;
  };

  std::string bytes_;
  std::vector<Span> spans_;
  // The bytes of names removed, dropped once they are half the buffer.
  std::size_t unused_ = 0;
};

class DirectoryIndex {
 public:
  explicit DirectoryIndex(const std::vector<std::string>& names);
  explicit DirectoryIndex(NameList names);
  // The hash the index keeps `name` by, the same for every spelling of it
  // that find() takes for it.
  static std::uint32_t hash_of(std::string_view name);
  // The name `name` finds, as the index holds it: valid until the index
  // changes.
  std::optional<std::string_view> find(std::string_view name) const;
  // The same, for a name whose hash_of() is `hash`.
  std::optional<std::string_view> find(std::string_view name, std::uint32_t hash) const;
  void add(std::string_view name);
  void erase(std::string_view name);

  // The names held: those the index was made with, in their order, then
  // those added; an erase moves the last name into the place of the one
  // that went.
  const NameList& names() const { return names_; }
  // Where the very name `name` stands in names(), or nullopt.
  std::optional<std::size_t> position_of(std::string_view name) const;
  // The same, for a name whose hash_of() is `hash`.
  std::optional<std::size_t> position_of(std::string_view name, std::uint32_t hash) const;

 private:
  // A place of the table: which name stands there (its position in names_
  // plus one; 0 for a free place), and the hash of its upper-cased
  // spelling.
  struct Slot {
    std::uint32_t name = 0;
    std::uint32_t hash = 0;
  };

  // Makes the table anew for the names, with room for `count` of them.
  void rebuild(std::size_t count);
  // Puts the name at position `at` of names_ into the table.
  void place(std::uint32_t at, std::uint32_t hash);
  // The place of the table that holds the very name `name`, or nullopt.
  std::optional<std::size_t> slot_of(std::string_view name, std::uint32_t hash) const;

  // In the order they came; their places in the table make the lookups.
  NameList names_;
  // Open addressing by the hash of the upper-cased spelling, never more
  // than half full. A lookup goes from the place of its hash to the next
  // free one and so meets every spelling of its name: it takes the exact
  // one, or else the first in byte order, and no order need be kept among
  // all the names.
  std::vector<Slot> slots_;
};

}  // namespace zandrel
