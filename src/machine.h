// The real machine the program runs on: the DOS file services over the
// host's file system, its console and its keyboard. The run names no host:
// it is given the machine here, and the build picks the host folder behind
// it (platform/posix/ on Linux, platform/win32/ on Windows).
#pragma once

#include <memory>

#include "dos/file_services.h"
#include "platform/host_settings.h"

namespace zandrel {

// The DOS file services over the real file system, with drives planned
// from `settings`.
std::unique_ptr<FileServices> make_real_files(const HostSettings& settings);

// The program's entry on the real machine of this process, its drives
// planned from its environment and working directory. Gives the exit
// status.
int main_on_this_machine(int argc, char** argv);

}  // namespace zandrel
