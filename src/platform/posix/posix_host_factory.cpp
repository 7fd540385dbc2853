/*
 * Assembles the host for a real run: console, keyboard and files. The environment's settings
 * become a drive table, from which the file system and the DOS file rules above it are built.
 */
#include "platform/host_factory.h"

#include "platform/dos_files.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_keyboard.h"

namespace zandrel {

std::unique_ptr<HostFiles> make_real_files(const HostSettings& settings) {
  DriveTable drives = drives_from_settings(settings);
  // Takes its own copy of the working directory, so this must come before `drives` is moved from
  // below.
  auto file_system = std::make_unique<PosixFileSystem>(drives.working_directory,
                                                       settings.working_directory_is_current);
  return std::make_unique<DosFiles>(std::move(file_system), std::move(drives));
}

RealHost make_real_host() {
  RealHost host;
  host.console = std::make_unique<PosixConsole>();
  host.keyboard = std::make_unique<PosixKeyboard>();
  host.files = make_real_files(settings_from_environment());
  return host;
}

}  // namespace zandrel
