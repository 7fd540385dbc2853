/*
 * Turns seconds since the epoch into local calendar fields; a failed conversion gives a default
 * LocalTime.
 */
#include "platform/local_time.h"

#include <time.h>

namespace zandrel {

LocalTime local_time(std::int64_t seconds) {
  // localtime_r need not read TZ itself, so the first call does.
  static const bool zone_read = (::tzset(), true);
  (void)zone_read;
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  LocalTime result;
  if (::localtime_r(&when, &local) == nullptr) return result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  return result;
}

}  // namespace zandrel
