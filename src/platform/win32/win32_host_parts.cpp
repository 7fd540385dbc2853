#include "platform/host_parts.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_keyboard.h"

namespace zandrel {

HostFileSystemParts win32_file_system(const Win32HostSettings& settings) {
  HostFileSystemParts parts;
  parts.drives = win32_drive_table(settings);
  parts.file_system = std::make_unique<Win32FileSystem>(parts.drives.working_directory);
  return parts;
}

HostFileSystemParts make_host_file_system(const HostSettings& settings) {
  return win32_file_system(win32_settings_from(settings));
}

std::unique_ptr<Console> make_host_console() { return std::make_unique<Win32Console>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<Win32Keyboard>(); }

}  // namespace zandrel
