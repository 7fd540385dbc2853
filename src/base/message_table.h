// The message table: the names of the listed message files, as the listing
// fills it and the highest message and the flag writer read it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zandrel {

constexpr int kMaxMessages = 500;

// Slots 1 to count hold message names in listing order, at most
// kMaxMessages of them; slot 0 is never used. The slots grow as names come,
// so a run over a few messages keeps a few.
struct MessageTable {
  std::vector<std::string> slots = std::vector<std::string>(1);
  int count = 0;

  void add(std::string name) {
    slots.push_back(std::move(name));
    ++count;
  }
};

}  // namespace zandrel
