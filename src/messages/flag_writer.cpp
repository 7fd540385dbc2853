#include "messages/flag_writer.h"

#include "fileio/file_names.h"

namespace zandrel {

void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels,
                       HostFiles& files, CheckPoint& check) {
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    std::string name(mail_path);
    name += table.slots[static_cast<std::size_t>(slot)];
    const FullPath full = resolve(name, files);
    if (full.wildcard) raise_error(ErrorNumber::bad_file_name, {full.path, ""});
    check.check();
    if (channels.open_for_positioned(full.path, kMessageChannel) == Opened::gone) continue;
    check.check();
    channels.seek(kMessageChannel, kFlagOffset);
    check.check();
    // No check point between the write and the close: a flagged file is
    // always closed before the run can be interrupted.
    channels.write(kMessageChannel, flag_mark);
    channels.close(kMessageChannel);
  }
}

}  // namespace zandrel
