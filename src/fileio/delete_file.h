// Deleting a file by name.
#pragma once

#include <optional>
#include <string_view>

#include "platform/file_services.h"

namespace zandrel {

// Deletes the file `name` after resolving it; with `only`, only when it is
// still that very file. Raises 64 and 68 from the name rules, 75 when the
// host refuses, 53 for anything else (a missing file, another file in its
// place).
void delete_file(std::string_view name, FileServices& files,
                 const std::optional<FileIdentity>& only = std::nullopt);

}  // namespace zandrel
