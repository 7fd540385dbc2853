// Marks every listed message file with the flag mark at offset 179.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/check_point.h"
#include "fileio/channels.h"
#include "base/message_table.h"
#include "platform/host_files.h"

namespace zandrel {

constexpr int kMessageChannel = 3;
constexpr std::uint64_t kFlagOffset = 179;

// Writes `flag_mark` at offset 179 of the file mail_path + name for slots 1 to
// count, in order, one file open at a time, changing no other byte. A message
// file that has vanished since the listing is skipped, never created. Raises
// 64 or 68 for a name the rules refuse, 76 for a missing directory, 70 for a
// sharing or lock conflict or a write-protected disk, 75 when every access is
// refused (a read-only file, a directory, a symbolic link, anything but a
// regular file), 63 when the position cannot be set, 61 on a full disk.
void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels,
                       HostFiles& files, CheckPoint& check);

}  // namespace zandrel
