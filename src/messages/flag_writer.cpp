#include "messages/flag_writer.h"

#include "fileio/file_names.h"

namespace zandrel {

namespace {

FullPath message_path(std::string_view mail_path, const std::string& name, HostFiles& files) {
  std::string joined(mail_path);
  joined += name;
  FullPath full = resolve(joined, files);
  if (full.wildcard) raise_error(ErrorNumber::bad_file_name, {full.path, ""});
  return full;
}

// Opens the message file of each slot in turn on channel 3, as for
// flagging, and hands it to `work`, which closes it; a file that vanished
// since the listing is passed over. Gives how many were.
template <class Work>
int each_message(std::string_view mail_path, const MessageTable& table, Channels& channels,
                  HostFiles& files, CheckPoint& check, Work work) {
  int vanished = 0;
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const FullPath full = message_path(mail_path, table.slots[static_cast<std::size_t>(slot)], files);
    check.check();
    if (channels.open_for_positioned(full.path, kMessageChannel) == Opened::gone) {
      ++vanished;
      continue;
    }
    check.check();
    work(full.path);
  }
  return vanished;
}

}  // namespace

int name_all_messages(std::string_view mail_path, const MessageTable& table,
                      Channels& channels, HostFiles& files, CheckPoint& check,
                      const std::function<void(const std::string&)>& would_flag) {
  return each_message(mail_path, table, channels, files, check, [&](const std::string& full_path) {
    // A file open for reading only would refuse the write a run makes.
    channels.check_writable(kMessageChannel);
    channels.close(kMessageChannel);
    would_flag(full_path);
  });
}

int flag_all_messages(std::string_view mail_path, const MessageTable& table,
                      std::string_view flag_mark, Channels& channels,
                      HostFiles& files, CheckPoint& check) {
  return each_message(mail_path, table, channels, files, check, [&](const std::string&) {
    channels.seek(kMessageChannel, kFlagOffset);
    check.check();
    // No check point between the write and the close: a flagged file is
    // always closed before the run can be interrupted.
    channels.write(kMessageChannel, flag_mark);
    channels.close(kMessageChannel);
  });
}

}  // namespace zandrel
