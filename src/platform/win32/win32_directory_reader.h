// Reads the names of one host directory: every entry, listed with the
// pattern "*" so that the host's own wildcard matching, which also matches
// short names, never decides what a DOS name finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_failure.h"

namespace zandrel::win32 {

struct HostDirectoryEntry {
  std::wstring name;                    // the host's own spelling
  std::optional<std::string> dos_name;  // its OEM bytes, when it has exact ones
  unsigned long attributes = 0;         // FILE_ATTRIBUTE_DIRECTORY, _HIDDEN, ...
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The entries of `directory` (a host path, "\\?\" form), "." and ".." left
// out. An empty drive root has no entries at all, which is no failure. A
// failure names the directory in UTF-8.
HostResult<std::vector<HostDirectoryEntry>> read_host_directory(
    const std::wstring& directory);

// Seconds since the epoch of a FILETIME's 100-nanosecond ticks since 1601.
std::int64_t epoch_seconds(std::uint64_t file_time);

}  // namespace zandrel::win32
