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

namespace {

std::string setting(char drive, const std::optional<std::string>& value) {
  std::string text = "ZANDREL_DRIVE_";
  text += drive;
  if (value) {
    text += '=';
    text += *value;
  }
  return text;
}

}  // namespace

std::string DriveTable::why_unavailable(char drive) const {
  if (drive < 'A' || drive > 'Z') return {};
  const auto index = static_cast<std::size_t>(drive - 'A');
  const std::optional<std::string>& value = variables[index];
  if (!roots[index]) {
    switch (no_root[index]) {
      case NoRoot::has_one:
      case NoRoot::not_set: return setting(drive, std::nullopt) + " is not set";
      case NoRoot::not_absolute: return setting(drive, value) + " is not an absolute path";
      case NoRoot::not_found: return setting(drive, value) + " was not found";
      case NoRoot::not_a_directory: return setting(drive, value) + " is not a directory";
    }
  }
  if (drive != current_drive || current_directory) return {};
  std::string text = "the working directory ";
  text += working_directory_shown.value_or("(unknown)");
  text += " is on no drive";
  if (value) text += " (" + setting(drive, value) + " does not hold it)";
  return text;
}

}  // namespace zandrel
