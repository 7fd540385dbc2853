// Marks every listed message file with the flag mark at offset 179.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/check_point.h"
#include "fileio/channels.h"
#include "base/message_table.h"
#include "dos/file_services.h"

namespace zandrel {

constexpr int kMessageChannel = 3;
constexpr std::uint64_t kFlagOffset = 179;

// Writes `flag_mark` at offset 179 of the file mail_path + name for slots 1 to
// count, in order, one file open at a time, changing no other byte. A message
// file that has vanished since the listing is skipped, never created. Raises
// 64 or 68 for a name the rules refuse, 76 for a missing directory, 70 for a
// sharing conflict, another program's exclusive lock or a write-protected
// disk, 75 when every access is refused or only reading is granted (a
// read-only file, a directory, a symbolic link, anything but a regular file,
// another program's shared lock), 63 when the position cannot be set, 61 on
// a full disk.
// Counts in `vanished` each listed file that had vanished and was skipped,
// as it goes, so that the count stands however the run ends.
// With the intent to look (a dry run) the same is done to files only looked
// at: what each open for flagging and its write would meet is decided as
// flagging decides it, with nothing opened for writing, no lock taken and
// nothing written, and raised as flagging raises it.
// `flagged`, when given, is told the full path of each file flagged (or
// that a run would flag), in order, with what could not be told of it
// without opening it for writing (empty when everything was).
using Flagged = std::function<void(const std::string& full_path, const std::string& untold)>;
void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels,
                       FileServices& files, CheckPoint& check, int& vanished,
                       Intent intent = Intent::act, const Flagged& flagged = {});

}  // namespace zandrel
