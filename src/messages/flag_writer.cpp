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

// Opens the message file of each slot in turn with `open` and hands it to
// `work`; a file that vanished since the listing is passed over, and
// counted in `vanished`.
template <class Open, class Work>
void each_message(std::string_view mail_path, const MessageTable& table, FileServices& files,
                  CheckPoint& check, int& vanished, Open open, Work work) {
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const FullPath full = message_path(mail_path, table.slots[static_cast<std::size_t>(slot)], files);
    check.check();
    if (open(full.path) == Opened::gone) {
      ++vanished;
      continue;
    }
    check.check();
    work(full.path);
  }
}

}  // namespace

void name_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels, FileServices& files,
                       CheckPoint& check, int& vanished,
                       const std::function<void(const std::string&, const std::string&)>& would_flag) {
  // Nothing is opened for writing and no lock is taken: a dry run must not
  // disturb a program that holds or watches a message file.
  std::string untold;
  each_message(
      mail_path, table, files, check, vanished,
      [&](const std::string& full_path) {
        Foreseen foreseen = channels.foretell_positioned(full_path, kFlagOffset, flag_mark);
        untold = std::move(foreseen.untold);
        return foreseen.opened;
      },
      [&](const std::string& full_path) { would_flag(full_path, untold); });
}

void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels,
                       FileServices& files, CheckPoint& check, int& vanished) {
  each_message(
      mail_path, table, files, check, vanished,
      [&](const std::string& full_path) {
        return channels.open_for_positioned(full_path, kMessageChannel);
      },
      [&](const std::string&) {
        channels.seek(kMessageChannel, kFlagOffset);
        check.check();
        // No check point between the write and the close: a flagged file is
        // always closed before the run can be interrupted.
        channels.write(kMessageChannel, flag_mark);
        channels.close(kMessageChannel);
      });
}

}  // namespace zandrel
