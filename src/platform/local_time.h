// The host's local time of a file's modification, as DOS shows it.
#pragma once

#include <cstdint>

namespace zandrel {

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;
  int hour = 0;     // 0 to 23
  int minute = 0;
};

// The local time of `seconds` since the epoch. The time zone is read once
// per run, not once per call.
LocalTime local_time(std::int64_t seconds);

}  // namespace zandrel
