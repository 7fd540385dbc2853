// The pieces of the host the program is built for, which the build's host
// folder (platform/posix/ or platform/win32/) makes: its settings, its
// drives and file system mechanisms, its console and keyboard. They decide
// nothing that DOS defines; machine.cpp puts the DOS rules over them.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/drives.h"
#include "platform/host_file_system.h"
#include "platform/host_settings.h"
#include "platform/keyboard.h"

namespace zandrel {

// The settings of this process: its environment and working directory.
HostSettings settings_from_environment();

// The drives planned from `settings`, and the mechanisms of the host's file
// system, working in their working directory.
struct HostFileSystemParts {
  DriveTable drives;
  std::unique_ptr<HostFileSystem> file_system;
};
HostFileSystemParts make_host_file_system(const HostSettings& settings);

std::unique_ptr<Console> make_host_console();
std::unique_ptr<Keyboard> make_host_keyboard();

}  // namespace zandrel
