#include "platform/host_factory.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_host_files.h"
#include "platform/win32/win32_keyboard.h"

namespace zandrel {

std::unique_ptr<HostFiles> make_real_files(const HostSettings& settings) {
  return std::make_unique<Win32HostFiles>(win32_settings_from(settings));
}

RealHost make_real_host() {
  RealHost host;
  host.console = std::make_unique<Win32Console>();
  host.keyboard = std::make_unique<Win32Keyboard>();
  host.files = std::make_unique<Win32HostFiles>(win32_settings_from_environment());
  return host;
}

}  // namespace zandrel
