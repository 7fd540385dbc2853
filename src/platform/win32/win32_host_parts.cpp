/*
 * Supplies the Windows versions of the host's parts, each built anew on every call and owned by
 * the caller through a pointer to its platform-neutral base.
 */
#include "platform/host_parts.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_keyboard.h"
#include "platform/win32/win32_paths.h"

namespace zandrel {

std::unique_ptr<HostPaths> make_host_paths() { return std::make_unique<Win32Paths>(); }

// Only the working directory reaches the file system; the settings stay unnamed because nothing
// here reads them.
std::unique_ptr<HostFileSystem> make_host_file_system(
    const std::optional<std::string>& working_directory, const HostSettings&) {
  return std::make_unique<Win32FileSystem>(working_directory);
}

std::unique_ptr<Console> make_host_console() { return std::make_unique<Win32Console>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<Win32Keyboard>(); }

}  // namespace zandrel
