#include "machine.h"

#include "dos/dos_files.h"
#include "platform/host_parts.h"

namespace zandrel {

std::unique_ptr<FileServices> make_real_files(const HostSettings& settings) {
  HostFileSystemParts parts = make_host_file_system(settings);
  return std::make_unique<DosFiles>(std::move(parts.file_system), std::move(parts.drives));
}

RealMachine make_real_machine() {
  RealMachine machine;
  machine.console = make_host_console();
  machine.keyboard = make_host_keyboard();
  machine.files = make_real_files(settings_from_environment());
  return machine;
}

}  // namespace zandrel
