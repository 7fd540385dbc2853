// Drive letters on Windows: the host's own, each one the root of itself,
// except that ZANDREL_DRIVE_<L>, when set, makes a host directory the root
// of drive L: instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "platform/host_parts.h"
#include "platform/host_settings.h"

namespace zandrel {

using WideRoots = std::array<std::optional<std::wstring>, 26>;

// What the Windows host is started from.
struct Win32HostSettings {
  // The values of ZANDREL_DRIVE_A to ZANDREL_DRIVE_Z; unset ones empty.
  WideRoots drive_variables;
  // The host's drives, bit 0 for A:, as GetLogicalDrives gives them.
  std::uint32_t host_drives = 0;
  std::optional<std::wstring> working_directory;
};

Win32HostSettings win32_settings_from_environment();

// The neutral settings, whose strings hold UTF-8 on Windows, as the Windows
// host takes them, with the host's drives of this machine.
Win32HostSettings win32_settings_from(const HostSettings& settings);

// The root of each drive, a full host path without the "\\?\" prefix: "D:\"
// for a host drive, the canonical directory a variable names otherwise. A
// letter whose variable is set but names no existing directory has none.
WideRoots win32_drive_roots(const Win32HostSettings& settings);

// The current drive is the one whose root holds `working_directory`, the
// deepest root winning and the lower letter on a tie, letters compared
// without regard to case as Windows compares them. The table's roots are
// `roots` in their long form ("\\?\D:\fido"), as UTF-8, the spelling the
// walk joins names to; its current directory is given only when the code
// page holds every character of it.
DriveTable plan_win32_drives(const WideRoots& roots,
                             const std::optional<std::wstring>& working_directory);

// The whole drive table of `settings`: the roots and the current drive as
// above, and for each letter without a root the setting behind that.
DriveTable win32_drive_table(const Win32HostSettings& settings);

// The drives and file system mechanisms of Windows for `settings`.
HostFileSystemParts win32_file_system(const Win32HostSettings& settings);

// The host path that hands `path` to the wide-character API whatever its
// length: "\\?\D:\..." or "\\?\UNC\server\share\...".
std::wstring long_path(const std::wstring& path);

}  // namespace zandrel
