#include "messages/flag_writer.h"

#include <optional>

#include "fileio/file_names.h"
#include "fileio/host_errors.h"

namespace zandrel {

namespace {

// Opens a message file for writing, falling back to less access when the
// host refuses: reading and writing, then writing only, then reading only.
// nullopt when the file no longer exists.
struct OpenMessage {
  HostHandle handle;
  Access access;  // the level granted
};

std::optional<OpenMessage> open_message(const std::string& full_path, HostFiles& files) {
  HostError last{HostFailure::other, ""};
  for (Access access : {Access::read_write, Access::write, Access::read}) {
    auto opened = files.open(full_path, access, OpenKind::message);
    if (opened.ok()) return OpenMessage{opened.value(), access};
    last = opened.error();
    const ErrorSubject about{full_path, last.host_path};
    if (auto fault = fault_error(last.failure)) raise_error(*fault, about);
    switch (last.failure) {
      case HostFailure::file_not_found:
        // Deleted since the listing: creating it would put an empty,
        // bogus message into the mail directory.
        return std::nullopt;
      case HostFailure::path_not_found:
        raise_error(ErrorNumber::path_not_found, about);
      case HostFailure::access_denied:
      case HostFailure::sharing_violation:
        continue;
      default:
        raise_error(ErrorNumber::path_file_access_error, about);
    }
  }
  raise_error(last.failure == HostFailure::sharing_violation
                  ? ErrorNumber::permission_denied
                  : ErrorNumber::path_file_access_error,
              {full_path, last.host_path});
}

FullPath message_path(std::string_view mail_path, const std::string& name, HostFiles& files) {
  std::string joined(mail_path);
  joined += name;
  FullPath full = resolve(joined, files);
  if (full.wildcard) raise_error(ErrorNumber::bad_file_name, {full.path, ""});
  return full;
}

}  // namespace

void name_all_messages(std::string_view mail_path, const MessageTable& table,
                       HostFiles& files, CheckPoint& check,
                       const std::function<void(const std::string&)>& would_flag) {
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const FullPath full = message_path(mail_path, table.slots[static_cast<std::size_t>(slot)], files);
    check.check();
    const std::optional<OpenMessage> opened = open_message(full.path, files);
    if (!opened) continue;
    const std::string host_path = files.host_path(opened->handle);
    auto closed = files.close(opened->handle);
    if (opened->access == Access::read) {
      // The write a run would make here is refused.
      raise_error(transfer_error(HostFailure::access_denied), {full.path, host_path});
    }
    if (!closed.ok()) {
      raise_error(transfer_error(closed.error().failure), {full.path, closed.error().host_path});
    }
    would_flag(full.path);
  }
}

void flag_all_messages(std::string_view mail_path, const MessageTable& table,
                       std::string_view flag_mark, Channels& channels,
                       HostFiles& files, CheckPoint& check) {
  for (int slot = 1; slot <= table.count; ++slot) {
    check.check();
    const FullPath full = message_path(mail_path, table.slots[static_cast<std::size_t>(slot)], files);
    check.check();
    const std::optional<OpenMessage> opened = open_message(full.path, files);
    if (!opened) continue;
    channels.attach(kMessageChannel, opened->handle, full.path);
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
