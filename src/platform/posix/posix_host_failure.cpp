/*
 * Sorts errno values through two stateless switches. The class can depend on the call that failed,
 * the cause cannot, and they group differently: EACCES, EISDIR and ELOOP share one class but have
 * three causes.
 */
#include "platform/posix/posix_host_failure.h"

#include <cerrno>

namespace zandrel {

HostFailure failure_from_errno(int error, HostCall call) {
  switch (error) {
    case ENOENT:
      return HostFailure::file_not_found;
    case ENOTDIR:
    case ESTALE:  // a handle on what the file system no longer has (NFS)
      return HostFailure::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // a symbolic link refused at the last component
    case EBADF:  // a handle used beyond the access it was opened with
      return HostFailure::access_denied;
    // On Linux EWOULDBLOCK is the same number, so a non-blocking lock that is refused lands here.
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return HostFailure::sharing_violation;
    case EROFS:
      return HostFailure::write_protected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the file size limit
      // ENOSPC from an open is `other`, while its cause still says disk full.
      return call == HostCall::write || call == HostCall::create
                 ? HostFailure::disk_full
                 : HostFailure::other;
    case EIO:
      // Only a write gives a write fault; EIO while creating is a hardware fault.
      return call == HostCall::write ? HostFailure::write_fault
                                     : HostFailure::hardware_fault;
    case ENXIO:
    case ENODEV:
      return HostFailure::unknown_unit;
    case ENOMEDIUM:
      return HostFailure::drive_not_ready;
    case EMEDIUMTYPE:
      return HostFailure::unknown_medium;
    case EMFILE:
    case ENFILE:
      return HostFailure::no_free_handle;
    case ENOMEM:
      return HostFailure::no_memory;
    case ENAMETOOLONG:
      return HostFailure::bad_name;
    case EEXIST:
      return HostFailure::already_exists;
    case EOPNOTSUPP:
      return HostFailure::not_supported;
    // EPIPE and EOVERFLOW end here, so only their cause tells them apart.
    default:
      return HostFailure::other;
  }
}

HostCause cause_from_errno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return HostCause::permission_denied;
    case EISDIR:
      return HostCause::directory;
    case ENOTDIR:
      return HostCause::not_a_directory;
    case ELOOP:
      return HostCause::symbolic_link;
    case EROFS:
      return HostCause::read_only_file_system;
    case ENOSPC:
    case EDQUOT:
      return HostCause::disk_full;
    case EFBIG:
      return HostCause::file_size_limit;
    case EPIPE:
      return HostCause::closed_pipe;
    // EAGAIN is not listed: a lock conflict gives `unknown`, and `PosixHostFiles::open` puts the
    // kind of lock in its place.
    case ETXTBSY:
    case EBUSY:
      return HostCause::busy;
    case EOVERFLOW:
      return HostCause::too_large;
    default:
      return HostCause::unknown;
  }
}

}  // namespace zandrel
