/*
 * Turns a host failure into what a raised error needs: a number and a reason in words. Each
 * operation has its own rule for the number, which asks fault_error() first and decides only what
 * that leaves open. The words come from the cause where it has a text and from the failure class
 * otherwise, and about() joins them with the two paths. Nothing here keeps state, so the functions
 * can be called in any order.
 */
#include "fileio/failure_numbers.h"

namespace zandrel {

// The rules below ask this first, so a case added here takes precedence over whatever they say
// about the same failure.
std::optional<ErrorNumber> fault_error(HostFailure failure) {
  switch (failure) {
    case HostFailure::write_protected: return ErrorNumber::permission_denied;
    case HostFailure::unknown_unit: return ErrorNumber::device_unavailable;
    case HostFailure::drive_not_ready: return ErrorNumber::disk_not_ready;
    case HostFailure::unknown_medium: return ErrorNumber::disk_media_error;
    case HostFailure::write_fault: return ErrorNumber::device_fault;
    case HostFailure::hardware_fault: return ErrorNumber::device_io_error;
    case HostFailure::disk_full: return ErrorNumber::disk_full;
    case HostFailure::no_memory: return ErrorNumber::out_of_memory;
    case HostFailure::bad_name: return ErrorNumber::bad_file_name;
    // no_free_handle ends here too, so its number depends on the operation: file_not_found when
    // opening for reading, path_file_access_error in a transfer.
    default: return std::nullopt;
  }
}

ErrorNumber open_for_reading_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  switch (failure) {
    case HostFailure::path_not_found: return ErrorNumber::path_not_found;
    case HostFailure::sharing_violation: return ErrorNumber::permission_denied;
    case HostFailure::access_denied: return ErrorNumber::path_file_access_error;
    // Failures such as no_free_handle, not_supported and other also land here, so this number
    // alone does not prove that the file is missing.
    default: return ErrorNumber::file_not_found;
  }
}

// permission_denied has two sources here: a sharing violation, and write_protected by way of
// fault_error(). The number alone does not tell them apart; the reason text does.
ErrorNumber transfer_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  return failure == HostFailure::sharing_violation
             ? ErrorNumber::permission_denied
             : ErrorNumber::path_file_access_error;
}

ErrorNumber positioned_open_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  switch (failure) {
    case HostFailure::path_not_found: return ErrorNumber::path_not_found;
    case HostFailure::sharing_violation: return ErrorNumber::permission_denied;
    // file_not_found falls in here as well, unlike in open_for_reading_error(), where it keeps a
    // number of its own.
    default: return ErrorNumber::path_file_access_error;
  }
}

// A sharing violation counts as a plain refusal here and gives path_file_access_error, where the
// opening and transfer rules give permission_denied. A missing directory gets no number of its
// own: path_not_found becomes file_not_found.
ErrorNumber delete_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  return failure == HostFailure::access_denied ||
                 failure == HostFailure::sharing_violation
             ? ErrorNumber::path_file_access_error
             : ErrorNumber::file_not_found;
}

// What fault_error() leaves open shares the number of a hardware fault: access_denied and
// hardware_fault both come out as device_io_error.
ErrorNumber output_error(HostFailure failure) {
  return fault_error(failure).value_or(ErrorNumber::device_io_error);
}

// The result must not be empty, since reason_text() falls back on it when the cause has no text.
std::string_view failure_text(HostFailure failure) {
  switch (failure) {
    case HostFailure::file_not_found: return "no such file";
    case HostFailure::path_not_found: return "no such directory";
    case HostFailure::access_denied: return "access denied";
    case HostFailure::sharing_violation: return "locked by another process";
    case HostFailure::write_protected: return "read-only file system";
    case HostFailure::disk_full: return "disk full";
    case HostFailure::write_fault: return "the device failed a write";
    case HostFailure::hardware_fault: return "the device failed";
    case HostFailure::unknown_unit: return "no such device";
    case HostFailure::drive_not_ready: return "no medium in the drive";
    case HostFailure::unknown_medium: return "unknown medium";
    case HostFailure::no_free_handle: return "no free file handle";
    case HostFailure::no_memory: return "out of memory";
    case HostFailure::bad_name: return "name refused by the host";
    case HostFailure::already_exists: return "the name is taken";
    case HostFailure::not_supported: return "not supported by the file system";
    case HostFailure::waiting: return "nothing to read yet";
    case HostFailure::other: break;
  }
  // Reached by other and by a value that no case names. The switch has no default, so a compiler
  // that checks enum switches can point out an enumerator left without a text.
  return "refused by the host";
}

// The empty result is a signal, not a message: it makes reason_text() use the failure class, so a
// cause given an empty text here would be hidden behind that class.
std::string_view cause_text(HostCause cause) {
  switch (cause) {
    case HostCause::unknown: return "";
    case HostCause::read_only_file: return "read-only file (no write permission)";
    case HostCause::directory: return "a directory, not a regular file";
    case HostCause::symbolic_link: return "a symbolic link, not a regular file";
    case HostCause::link_loop: return "too many levels of symbolic links";
    case HostCause::dangling_link: return "a symbolic link to something that does not exist";
    case HostCause::device: return "a device, pipe or socket, not a regular file";
    case HostCause::not_a_directory: return "not a directory";
    case HostCause::permission_denied: return "permission denied by the host";
    case HostCause::locked_shared: return "locked by another process (shared lock)";
    case HostCause::locked_exclusive: return "locked by another process (exclusive lock)";
    case HostCause::share_mode: return "held open by another program, which shares it with no one";
    case HostCause::deny_write:
      return "held open by another program, which lets no one else write it (deny-write)";
    case HostCause::disk_full: return "disk full";
    case HostCause::read_only_file_system: return "read-only file system";
    case HostCause::file_size_limit: return "beyond the file size limit";
    case HostCause::closed_pipe: return "the reader closed the pipe";
    case HostCause::replaced: return "replaced by another file since this run wrote it";
    case HostCause::append_only: return "the directory is append-only: nothing in it can be removed";
    case HostCause::immutable: return "immutable: it can be neither changed nor removed";
    case HostCause::append_only_file: return "append-only: it may only grow at its end";
    case HostCause::not_searchable:
      return "its names can be read but not looked up (no search permission)";
    case HostCause::sticky_directory:
      return "the directory is sticky and the file belongs to another user";
    case HostCause::directory_removed: return "the directory was removed during the run";
    case HostCause::would_block: return "a pipe that does not wait (non-blocking) is full";
    case HostCause::closed_stream: return "it was closed when zandrel started";
    case HostCause::busy: return "in use by the system (a running program or a mount point)";
    case HostCause::taken_away: return "removed by another program while it was written";
    case HostCause::too_large: return "too large for this system's file interface";
    case HostCause::no_free_entries: return "no free file entries (inodes)";
    case HostCause::partial_lock_table:
      return "the lock table shows only the processes of this pid namespace (a container)";
    case HostCause::false_lock_table: return "what stands for the lock table is not the system's";
  }
  return "";
}

// The cause wins because it is more exact: sharing_violation with locked_shared reads "locked by
// another process (shared lock)", and with unknown just "locked by another process". Both texts
// are string literals, so the view stays valid after `error` is gone.
std::string_view reason_text(const HostError& error) {
  const std::string_view cause = cause_text(error.cause);
  return cause.empty() ? failure_text(error.failure) : cause;
}

std::string reason_of(const HostError& error) {
  // Without a recorded target the sentence would have a gap in it, so an empty link_target takes
  // the fixed text of cause_text() instead. With the target mail/in it reads "a symbolic link to
  // mail/in, which does not exist".
  if (error.cause == HostCause::dangling_link && !error.link_target.empty()) {
    return "a symbolic link to " + error.link_target + ", which does not exist";
  }
  return std::string(reason_text(error));
}

// The reason is filled in even when the cause is unknown: access_denied then gives "access
// denied". The result holds its own reason string.
ErrorSubject about(const std::string& full_path, const HostError& error) {
  return ErrorSubject{full_path, error.host_path, reason_of(error)};
}

}  // namespace zandrel
