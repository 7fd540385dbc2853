#include "platform/drives.h"

namespace zandrel {

const std::optional<std::string>& DriveTable::root(char drive) const {
  static const std::optional<std::string> none;
  if (drive < 'A' || drive > 'Z') return none;
  return roots[static_cast<std::size_t>(drive - 'A')];
}

std::optional<std::string> DriveTable::directory_of(char drive) const {
  if (drive == current_drive) return current_directory;
  if (root(drive)) return std::string("\\");
  return std::nullopt;
}

}  // namespace zandrel
