#include "machine.h"

#include "dos/dos_files.h"
#include "dos/drive_table.h"
#include "platform/host_parts.h"

namespace zandrel {

std::unique_ptr<FileServices> make_real_files(const HostSettings& settings) {
  DriveTable drives = plan_drives(settings, *make_host_paths());
  auto file_system = make_host_file_system(drives.working_directory, settings);
  return std::make_unique<DosFiles>(std::move(file_system), std::move(drives));
}

RealMachine make_real_machine() {
  RealMachine machine;
  machine.console = make_host_console();
  machine.keyboard = make_host_keyboard();
  machine.files = make_real_files(settings_from_environment());
  return machine;
}

}  // namespace zandrel
