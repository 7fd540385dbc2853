// The pieces of the host the program is built for, which the build's host
// folder (platform/posix/ or platform/win32/) makes: its settings, what it
// finds at its paths, its file system mechanisms, its console and keyboard.
// They decide nothing that DOS defines; machine.cpp puts the DOS rules over
// them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/host_file_system.h"
#include "platform/host_paths.h"
#include "platform/host_settings.h"
#include "platform/keyboard.h"

namespace zandrel {

// The settings of this process: its environment and working directory.
HostSettings settings_from_environment();

std::unique_ptr<HostPaths> make_host_paths();

// The mechanisms of the host's file system, working in `working_directory`
// (a path as HostPaths::find gives it; nullopt when it could not be had)
// of `settings`.
std::unique_ptr<HostFileSystem> make_host_file_system(
    const std::optional<std::string>& working_directory, const HostSettings& settings);

std::unique_ptr<Console> make_host_console();
std::unique_ptr<Keyboard> make_host_keyboard();

}  // namespace zandrel
