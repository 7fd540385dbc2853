#include "platform/host_parts.h"

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_keyboard.h"

namespace zandrel {

HostFileSystemParts make_host_file_system(const HostSettings& settings) {
  HostFileSystemParts parts;
  parts.drives = drives_from_settings(settings);
  parts.file_system = std::make_unique<PosixFileSystem>(parts.drives.working_directory,
                                                        settings.working_directory_is_current);
  return parts;
}

std::unique_ptr<Console> make_host_console() { return std::make_unique<PosixConsole>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<PosixKeyboard>(); }

}  // namespace zandrel
