/*
 * Binds the host interfaces to their POSIX classes: each factory hands its caller sole ownership
 * of a new object.
 */
#include "platform/host_parts.h"

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_paths.h"

namespace zandrel {

std::unique_ptr<HostPaths> make_host_paths() { return std::make_unique<PosixPaths>(); }

std::unique_ptr<HostFileSystem> make_host_file_system(
    const std::optional<std::string>& working_directory, const HostSettings& settings) {
  // Of the settings only working_directory_is_current goes on; the directory itself comes as its
  // own argument, which may be empty.
  return std::make_unique<PosixFileSystem>(working_directory, settings.working_directory_is_current);
}

std::unique_ptr<Console> make_host_console() { return std::make_unique<PosixConsole>(); }

std::unique_ptr<Keyboard> make_host_keyboard() { return std::make_unique<PosixKeyboard>(); }

}  // namespace zandrel
