/*
 * Resolves the name first, so a refused name raises before the host is asked; a failed removal is
 * raised with path and reason.
 */
#include "fileio/delete_file.h"

#include "fileio/file_names.h"
#include "fileio/host_errors.h"

namespace zandrel {

void delete_file(std::string_view name, FileServices& files,
                 const std::optional<FileIdentity>& only) {
  FullPath full = resolve(name, files);
  auto removed = files.remove(full.path, only);
  if (!removed.ok()) {
    raise_error(delete_error(removed.error().failure), about(full.path, removed.error()));
  }
}

}  // namespace zandrel
