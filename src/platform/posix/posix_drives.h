// Drive letters on a POSIX host: each a host directory named by
// ZANDREL_DRIVE_<L>, C: the host root "/" when its variable is unset.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "platform/host_factory.h"

namespace zandrel {

// The current drive is the one whose root holds `working_directory`, the
// deepest root winning and the lower letter on a tie. Both the roots and the
// working directory must be canonical already.
DriveTable plan_drives(const std::array<std::optional<std::string>, 26>& roots,
                       const std::optional<std::string>& working_directory);

// The drive table of `settings`: a variable counts only when it holds the
// absolute path of an existing directory, taken in canonical form.
DriveTable drives_from_settings(const HostSettings& settings);

}  // namespace zandrel
