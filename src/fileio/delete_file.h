// Deleting a file by name.
#pragma once

#include <string_view>

#include "platform/host_files.h"

namespace zandrel {

// Deletes the file `name` after resolving it. Raises 64 and 68 from the name
// rules, 75 when the host refuses, 53 for anything else (a missing file).
void delete_file(std::string_view name, HostFiles& files);

}  // namespace zandrel
