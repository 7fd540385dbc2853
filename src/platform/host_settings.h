// What the host's drives are planned from: the values of ZANDREL_DRIVE_A to
// ZANDREL_DRIVE_Z (unset ones empty) and the working directory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

struct HostSettings {
  std::array<std::optional<std::string>, 26> drive_variables;
  // The names of the variables that are ZANDREL_DRIVE_<L> in another letter
  // case, where the host tells names apart by case.
  std::vector<std::string> unread_drive_variables;
  std::optional<std::string> working_directory;
  // The host said the working directory no longer exists.
  bool working_directory_removed = false;
  // The working directory is this process's own: the host takes its handle
  // through the process, not by a name that may lead elsewhere by now.
  bool working_directory_is_current = false;
};

}  // namespace zandrel
