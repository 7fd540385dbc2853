#include "platform/local_time.h"

#include <windows.h>

#include <optional>

namespace zandrel {

LocalTime local_time(std::int64_t seconds) {
  // The zone, with its rules for summer time, is read once per run; each
  // date is then shown with the offset that was in force on that date.
  static const std::optional<TIME_ZONE_INFORMATION> zone = [] {
    TIME_ZONE_INFORMATION info{};
    return ::GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID
               ? std::optional<TIME_ZONE_INFORMATION>()
               : std::optional<TIME_ZONE_INFORMATION>(info);
  }();
  LocalTime result;
  constexpr std::int64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  if (seconds < -kEpochTicks / kTicksPerSecond) return result;
  const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + kEpochTicks);
  FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFU), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc, &universal)) return result;
  TIME_ZONE_INFORMATION info = zone ? *zone : TIME_ZONE_INFORMATION{};
  if (!::SystemTimeToTzSpecificLocalTime(zone ? &info : nullptr, &universal, &local)) {
    return result;
  }
  result.year = local.wYear;
  result.month = local.wMonth;
  result.day = local.wDay;
  result.hour = local.wHour;
  result.minute = local.wMinute;
  return result;
}

}  // namespace zandrel
