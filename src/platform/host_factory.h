// The real host of the platform the program is built for. The run names no
// implementation: it asks for the real host here, and the build picks the
// files behind it (platform/posix/ on Linux).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"

namespace zandrel {

// What the host's drives are planned from: the values of ZANDREL_DRIVE_A to
// ZANDREL_DRIVE_Z (unset ones empty) and the working directory.
struct HostSettings {
  std::array<std::optional<std::string>, 26> drive_variables;
  std::optional<std::string> working_directory;
  // The working directory is this process's own: the host takes its handle
  // through the process, not by a name that may lead elsewhere by now.
  bool working_directory_is_current = false;
};

// The settings of this process: its environment and working directory.
HostSettings settings_from_environment();

// The real file services with drives planned from `settings`.
std::unique_ptr<HostFiles> make_real_files(const HostSettings& settings);

struct RealHost {
  std::unique_ptr<HostFiles> files;
  std::unique_ptr<Console> console;
  std::unique_ptr<Keyboard> keyboard;
};

// The real host of this process, its drives planned from
// settings_from_environment().
RealHost make_real_host();

}  // namespace zandrel
