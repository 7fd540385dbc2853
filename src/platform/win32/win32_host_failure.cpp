/*
 * Translates a Win32 error code twice: into a failure class, and into a cause that adds detail for
 * diagnostics. The two switches are independent and keep no state, so a code can be specific in
 * one and fall to the default in the other. The code itself belongs to the thread and a later
 * Win32 call may overwrite it, so it has to be read once and the same number passed to both.
 */
#include "platform/win32/win32_host_failure.h"

#include <windows.h>

namespace zandrel::win32 {

namespace {

// Not in every SDK's headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

std::uint32_t last_error() { return ::GetLastError(); }

void set_last_error(std::uint32_t code) { ::SetLastError(code); }

// Takes no HostCall, since the cause is the same whatever was attempted. ERROR_LOCK_VIOLATION has
// no case here: opening a disk file finds out the kind of lock itself and overwrites the cause.
HostCause cause_from_code(std::uint32_t code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return HostCause::permission_denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return HostCause::disk_full;
    case ERROR_WRITE_PROTECT:
      return HostCause::read_only_file_system;
    case ERROR_CANT_ACCESS_FILE:
      return HostCause::symbolic_link;
    case ERROR_SHARING_VIOLATION:
      return HostCause::share_mode;
    case ERROR_CANT_RESOLVE_FILENAME:  // links that never end
      return HostCause::link_loop;
    case ERROR_FILE_TOO_LARGE:
      return HostCause::file_size_limit;
    case ERROR_DIRECTORY:
      return HostCause::not_a_directory;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
      return HostCause::closed_pipe;
    default:
      return HostCause::unknown;
  }
}

HostFailure failure_from_code(std::uint32_t code, HostCall call) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return HostFailure::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a file where a directory of the path should be
      return HostFailure::path_not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:  // a reparse point that cannot be opened
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_INVALID_ACCESS:
    case ERROR_PRIVILEGE_NOT_HELD:
      return HostFailure::access_denied;
    case ERROR_FILE_EXISTS:  // a name taken where a new file was wanted
    case ERROR_ALREADY_EXISTS:
      return HostFailure::already_exists;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return HostFailure::not_supported;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return HostFailure::sharing_violation;
    case ERROR_WRITE_PROTECT:
      return HostFailure::write_protected;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      // The call decides here: 1295 gives disk_full for HostCall::write but other for
      // HostCall::list, while cause_from_code says disk_full for both.
      return call == HostCall::write || call == HostCall::create
                 ? HostFailure::disk_full
                 : HostFailure::other;
    case ERROR_WRITE_FAULT:
      return HostFailure::write_fault;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      // ERROR_CRC is a write_fault during a write and a hardware_fault during every other call,
      // create included.
      return call == HostCall::write ? HostFailure::write_fault
                                     : HostFailure::hardware_fault;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
      return HostFailure::unknown_unit;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return HostFailure::drive_not_ready;
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_WRONG_DISK:
      return HostFailure::unknown_medium;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFailure::no_free_handle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HostFailure::no_memory;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return HostFailure::bad_name;
    // ERROR_BROKEN_PIPE ends up here: a read takes it as the end of the data before asking for a
    // class, and a failed write reports other with the cause closed_pipe.
    default:
      return HostFailure::other;
  }
}

}  // namespace zandrel::win32
