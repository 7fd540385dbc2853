#include "messages/flag_writer.h"

#include <optional>

#include "base/ascii.h"
#include "fileio/file_names.h"

namespace zandrel {

namespace {

// The mail directory as resolve() gives it, when its files can be resolved
// in it one name at a time: a name that ends in a separator and that the
// rules take.
std::optional<FullPath> mail_directory(std::string_view mail_path, FileServices& files) {
  if (mail_path.empty() || !is_separator(mail_path.back())) return std::nullopt;
  Resolution resolution = try_resolve(mail_path, files);
  if (!resolution.full || resolution.full->wildcard) return std::nullopt;
  return std::move(resolution.full);
}

// Always holds the full path; an optional, so that the path resolve_in
// makes is the one returned, not a copy moved out of it.
std::optional<FullPath> message_path(std::string_view mail_path,
                                     const std::optional<FullPath>& directory,
                                     const std::string& name, FileServices& files) {
  std::optional<FullPath> full =
      directory ? resolve_in(*directory, name) : std::optional<FullPath>();
  if (full) return full;
  // Whatever the rules refuse or change is taken from the whole name, as
  // its diagnostic names it.
  std::string joined(mail_path);
  joined += name;
  full.emplace(resolve(joined, files));
  if (full->wildcard) {
    raise_error(ErrorNumber::bad_file_name,
                {full->path, files.host_path(full->path), "a name to open may not hold * or ?"});
  }
  return full;
}

}  // namespace

void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels, FileServices& files,
                       CheckPoint& check, int& vanished, Intent intent, const Flagged& flagged) {
  const std::optional<FullPath> directory = mail_directory(mail_path, files);
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const std::optional<FullPath> resolved =
        message_path(mail_path, directory, table.slots[static_cast<std::size_t>(slot)], files);
    const FullPath& full = *resolved;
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
    // What a look could not tell, kept past the close for the one told.
    std::string untold;
    if (flagged) untold = channels.untold(kMessageChannel);
    channels.close(kMessageChannel);
    if (flagged) flagged(full.path, untold);
  }
}

}  // namespace zandrel
