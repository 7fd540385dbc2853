// The message table: the names of the listed message files, as the listing
// fills it and the highest message and the flag writer read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zandrel {

constexpr int kMaxMessages = 500;

// Slots 1 to count hold message names in listing order, at most
// kMaxMessages of them; slot 0 is never used. The slots grow as names come,
// so a run over a few messages keeps a few.
struct MessageTable {
  std::vector<std::string> slots = std::vector<std::string>(1);
  int count = 0;

  // A new slot holding `size` bytes of `fill`, for the caller to make the
  // name in: no name is moved into its slot.
  std::string& add(std::size_t size, char fill) {
    std::string& name = slots.emplace_back(size, fill);
    ++count;
    return name;
  }
};

}  // namespace zandrel
