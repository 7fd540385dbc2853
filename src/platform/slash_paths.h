// Host paths whose separator is '/' and whose root is "/": the POSIX
// host's and the memory host's.
#pragma once

#include <optional>
#include <string>

#include "platform/host_paths.h"

namespace zandrel {

bool slash_path_is_absolute(const std::string& path);

// The names of `path` below `root`, both without "." or "..": nullopt when
// `root` is not `path` or a directory above it ("/srv/fi" is not above
// "/srv/fido"). The bytes are the names as they are.
std::optional<PathBelow> slash_path_below(const std::string& root, const std::string& path);

}  // namespace zandrel
