// Drive letters on a POSIX host: each a host directory named by
// ZANDREL_DRIVE_<L>, C: the host root "/" when its variable is unset.
#pragma once

#include "platform/drives.h"
#include "platform/host_settings.h"

namespace zandrel {

// The drive table of `settings`: a variable counts only when it holds the
// absolute path of an existing directory, taken in canonical form; for each
// letter without a root, the setting behind that.
DriveTable drives_from_settings(const HostSettings& settings);

}  // namespace zandrel
