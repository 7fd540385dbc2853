/*
 * Plans the drives, builds the DOS file services on them, and lends these with the console and
 * keyboard to main_entry for the whole run.
 */
#include "machine.h"

#include "dos/dos_files.h"
#include "dos/drive_table.h"
#include "platform/host_parts.h"
#include "run/run.h"

namespace zandrel {

std::unique_ptr<FileServices> make_real_files(const HostSettings& settings) {
  DriveTable drives = plan_drives(settings, *make_host_paths());
  // Reads the working directory out of the drives, so it must come before they are moved.
  auto file_system = make_host_file_system(drives.working_directory, settings);
  return std::make_unique<DosFiles>(std::move(file_system), std::move(drives));
}

int main_on_this_machine(int argc, char** argv) {
  auto console = make_host_console();
  auto keyboard = make_host_keyboard();
  auto files = make_real_files(settings_from_environment());
  Machine machine{*files, *console, *keyboard};
  return main_entry(argc, argv, machine);
}

}  // namespace zandrel
