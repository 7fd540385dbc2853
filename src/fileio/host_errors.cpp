/*
 * Maps host failures to error numbers for reading, transferring, positioned opening and deleting.
 * Each of these rules asks fault_error() first and looks at the failure itself only when that
 * returns nullopt, so disk faults get the same number in all four.
 */
#include "fileio/host_errors.h"

namespace zandrel {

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
    // nullopt means that the operation must decide, not that nothing failed.
    default: return std::nullopt;
  }
}

ErrorNumber open_for_reading_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  switch (failure) {
    case HostFailure::path_not_found: return ErrorNumber::path_not_found;
    case HostFailure::sharing_violation: return ErrorNumber::permission_denied;
    case HostFailure::access_denied: return ErrorNumber::path_file_access_error;
    default: return ErrorNumber::file_not_found;
  }
}

// After the faults only a sharing violation is told apart; even file_not_found becomes
// path_file_access_error here.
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
    // access_denied and file_not_found both end here, so a caller cannot tell them apart by the
    // number.
    default: return ErrorNumber::path_file_access_error;
  }
}

// The two refusals share one number; what remains, path_not_found included, reads as a missing
// file.
ErrorNumber delete_error(HostFailure failure) {
  if (auto fault = fault_error(failure)) return *fault;
  return failure == HostFailure::access_denied ||
                 failure == HostFailure::sharing_violation
             ? ErrorNumber::path_file_access_error
             : ErrorNumber::file_not_found;
}

}  // namespace zandrel
