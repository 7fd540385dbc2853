// The message table: the names of the listed message files, as the listing
// fills it and the highest message and the flag writer read it.
#pragma once

#include <array>
#include <string>

namespace zandrel {

constexpr int kMaxMessages = 500;

// Slots 1 to 500 hold message names in listing order; slot 0 is never used.
struct MessageTable {
  std::array<std::string, kMaxMessages + 1> slots;
  int count = 0;
};

}  // namespace zandrel
