// Reads the entries of a directory through a handle held on it: every
// entry, long names only, so that the host's own wildcard matching, which
// also matches short names, never decides what a DOS name finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_failure.h"

namespace zandrel::win32 {

// One entry as the system reads it out of a directory, from its
// FILE_ID_BOTH_DIR_INFO record; the host makes a HostEntry of it.
struct IdBothDirInfo {
  std::wstring name;                // the host's own spelling
  unsigned long attributes = 0;     // FILE_ATTRIBUTE_DIRECTORY, _HIDDEN, ...
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  std::uint64_t file_id = 0;  // the file's number on its volume
};

// The entries of the directory behind `directory` (a HANDLE opened for
// listing), "." and ".." left out. An empty directory has no entries at
// all, which is no failure.
HostResult<std::vector<IdBothDirInfo>> read_directory_handle(void* directory);

// Seconds since the epoch of a FILETIME's 100-nanosecond ticks since 1601.
std::int64_t epoch_seconds(std::uint64_t file_time);

}  // namespace zandrel::win32
