// The real machine the program runs on: the DOS file services over the
// host's file system, its console and its keyboard. The run names no host:
// it asks for the real machine here, and the build picks the host folder
// behind it (platform/posix/ on Linux, platform/win32/ on Windows).
#pragma once

#include <memory>

#include "platform/console.h"
#include "dos/file_services.h"
#include "platform/host_settings.h"
#include "platform/keyboard.h"

namespace zandrel {

// The DOS file services over the real file system, with drives planned
// from `settings`.
std::unique_ptr<FileServices> make_real_files(const HostSettings& settings);

struct RealMachine {
  std::unique_ptr<FileServices> files;
  std::unique_ptr<Console> console;
  std::unique_ptr<Keyboard> keyboard;
};

// The real machine of this process, its drives planned from its
// environment and working directory.
RealMachine make_real_machine();

}  // namespace zandrel
