#include "messages/highest_message.h"

#include "messages/leading_number.h"

namespace zandrel {

std::string find_highest_message(const MessageTable& table, CheckPoint& check) {
  const std::string* highest = table.count >= 1 ? &table.slots[1] : nullptr;
  // The highest's number was read when it was the slot's, the first slot's
  // included, whose pass reads it first: a name that cannot be read still
  // fails in its own pass, and no number is read twice.
  double current = 0;
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const std::string& name = table.slots[static_cast<std::size_t>(slot)];
    const double candidate = leading_number(name);
    if (slot == 1) current = candidate;
    if (candidate > current) {
      highest = &name;
      current = candidate;
    }
  }
  return highest != nullptr ? *highest : std::string();
}

}  // namespace zandrel
