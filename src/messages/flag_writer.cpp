#include "messages/flag_writer.h"

#include "fileio/file_names.h"

namespace zandrel {

namespace {

FullPath message_path(std::string_view mail_path, const std::string& name, FileServices& files) {
  std::string joined(mail_path);
  joined += name;
  FullPath full = resolve(joined, files);
  if (full.wildcard) {
    raise_error(ErrorNumber::bad_file_name,
                {full.path, files.host_path(full.path), "a name to open may not hold * or ?"});
  }
  return full;
}

}  // namespace

void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels, FileServices& files,
                       CheckPoint& check, int& vanished, Intent intent, const Flagged& flagged) {
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const FullPath full = message_path(mail_path, table.slots[static_cast<std::size_t>(slot)], files);
    check.check();
    if (channels.open_for_positioned(full.path, kMessageChannel, intent) == Opened::gone) {
      ++vanished;
      continue;
    }
    check.check();
    channels.seek(kMessageChannel, kFlagOffset);
    check.check();
    // No check point between the write and the close: a flagged file is
    // always closed before the run can be interrupted.
    channels.write(kMessageChannel, flag_mark);
    const std::string untold = channels.untold(kMessageChannel);
    channels.close(kMessageChannel);
    if (flagged) flagged(full.path, untold);
  }
}

}  // namespace zandrel
