#include "platform/host_factory.h"

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_host_files.h"
#include "platform/posix/posix_keyboard.h"

namespace zandrel {

std::unique_ptr<HostFiles> make_real_files(const HostSettings& settings) {
  return std::make_unique<PosixHostFiles>(settings);
}

RealHost make_real_host() {
  RealHost host;
  host.console = std::make_unique<PosixConsole>();
  host.keyboard = std::make_unique<PosixKeyboard>();
  host.files = make_real_files(settings_from_environment());
  return host;
}

}  // namespace zandrel
