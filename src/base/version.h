// What the program calls itself: the first line of every report, and the
// build's project version, which --version gives.
#pragma once

#include <string_view>

namespace zandrel {

inline constexpr std::string_view kVersion = ZANDREL_VERSION;
inline constexpr std::string_view kBanner = "Zandrel V" ZANDREL_VERSION;

}  // namespace zandrel
