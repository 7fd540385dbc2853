// The highest message: the listed name whose leading number is greatest.
#pragma once

#include <string>

#include "base/check_point.h"
#include "base/message_table.h"

namespace zandrel {

// The name with the greatest leading number among slots 1 to count; on a
// tie the lowest slot wins. The table must hold at least one name. Raises 6
// or 13 from the first slot whose name cannot be read.
std::string find_highest_message(const MessageTable& table, CheckPoint& check);

}  // namespace zandrel
