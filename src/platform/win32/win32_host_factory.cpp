/*
 * Builds the console, keyboard and file access for Windows; both ways of getting files, from given
 * settings or from the environment, meet in make_win32_files.
 */
#include "platform/host_factory.h"

#include "platform/dos_files.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_keyboard.h"

namespace zandrel {

std::unique_ptr<HostFiles> make_win32_files(const Win32HostSettings& settings) {
  DriveTable drives = win32_drive_table(settings);
  // The working directory is taken from the table first, because the next line moves the table
  // into DosFiles.
  auto file_system = std::make_unique<Win32FileSystem>(drives.working_directory);
  return std::make_unique<DosFiles>(std::move(file_system), std::move(drives));
}

std::unique_ptr<HostFiles> make_real_files(const HostSettings& settings) {
  return make_win32_files(win32_settings_from(settings));
}

RealHost make_real_host() {
  RealHost host;
  host.console = std::make_unique<Win32Console>();
  host.keyboard = std::make_unique<Win32Keyboard>();
  host.files = make_win32_files(win32_settings_from_environment());
  return host;
}

}  // namespace zandrel
