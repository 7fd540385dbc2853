// A memory file system and the DOS rules over it, as tests and fuzz targets
// use them: drive C: at the directory `c_root` of the tree, the run working
// in `working` (outside C:'s root: on no drive).
#pragma once

#include <string>

#include "dos/dos_files.h"
#include "support/memory/memory_file_system.h"

namespace zandrel {

struct MemoryHost {
  explicit MemoryHost(const std::string& c_root = "/", const std::string& working = "/")
      : disk(working), files(disk, memory_drives(c_root, working)) {}
  MemoryFileSystem disk;
  DosFiles files;
};

}  // namespace zandrel
