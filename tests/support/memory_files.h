// A memory file system and the DOS rules over it, as tests and fuzz targets
// use them: drive C: at the directory `c_root` of the tree, the run working
// in `working` (outside C:'s root: on no drive).
#pragma once

#include <string>

#include "dos/dos_files.h"
#include "dos/drive_table.h"
#include "support/memory/memory_file_system.h"
#include "support/memory/memory_paths.h"

namespace zandrel {

// The drive table of `settings` over the tree of `disk`, planned as the
// program plans a disk's.
inline DriveTable memory_drives(const MemoryFileSystem& disk, const HostSettings& settings) {
  MemoryPaths paths(disk);
  return plan_drives(settings, paths);
}

// ZANDREL_DRIVE_C set to `c_root`, working in `working`.
inline HostSettings memory_settings(const std::string& c_root, const std::string& working) {
  HostSettings settings;
  settings.set("ZANDREL_DRIVE_C", c_root);
  settings.working_directory = working;
  return settings;
}

// A memory disk and the DOS file services over it.
struct MemoryFiles {
  explicit MemoryFiles(const std::string& c_root = "/", const std::string& working = "/")
      : disk(working), files(disk, memory_drives(disk, memory_settings(c_root, working))) {}
  MemoryFileSystem disk;
  DosFiles files;
};

}  // namespace zandrel
