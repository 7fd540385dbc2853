// What the program calls itself: the first line of every report and the
// answer to --version. The version is the build's project version.
#pragma once

#include <string_view>

namespace zandrel {

inline constexpr std::string_view kBanner = "Zandrel V" ZANDREL_VERSION;

}  // namespace zandrel
