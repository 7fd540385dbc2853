#include "messages/highest_message.h"

#include "messages/leading_number.h"

namespace zandrel {

std::string find_highest_message(const MessageTable& table, CheckPoint& check) {
  std::string highest = table.count >= 1 ? table.slots[1] : std::string();
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const std::string& name = table.slots[static_cast<std::size_t>(slot)];
    // Both numbers are read afresh for each comparison, the slot's first, so
    // a name that cannot be read fails in its own pass.
    const double candidate = leading_number(name);
    const double current = leading_number(highest);
    if (candidate > current) highest = name;
  }
  return highest;
}

}  // namespace zandrel
