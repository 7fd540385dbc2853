// How the host's failure reports become error numbers, one rule per kind of
// file operation. Disk faults map the same way whatever the operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error_numbers.h"
#include "platform/host_failure.h"

namespace zandrel {

// The number of a disk fault (write-protected 70, unknown unit 68, not
// ready 71, unknown medium 72, write fault 25, other faults 57), of a full
// disk (61), of exhausted memory (7) and of a name the host refuses (64);
// nullopt for every other failure, which the operation's own rule maps.
std::optional<ErrorNumber> fault_error(HostFailure failure);

// Opening a file for reading: a missing directory 76, sharing 70, other
// refusals 75, anything else 53.
ErrorNumber open_for_reading_error(HostFailure failure);

// Reading, writing or closing an open file: sharing 70, anything else 75.
ErrorNumber transfer_error(HostFailure failure);

// Opening a file for positioned writing, once every access has been tried:
// a missing directory 76, sharing 70, anything else 75 (every access
// refused, a read-only file, anything but a regular file).
ErrorNumber positioned_open_error(HostFailure failure);

// Deleting a file: a refusal 75, anything else 53.
ErrorNumber delete_error(HostFailure failure);

// Writing to standard output, the console device: a disk fault as ever, a
// full disk 61, anything else 57.
ErrorNumber output_error(HostFailure failure);

// A failure class in a few words, for the diagnostic ("disk full").
std::string_view failure_text(HostFailure failure);

// What the host found, in a few words ("read-only file (no write
// permission)"); empty when it found nothing to tell.
std::string_view cause_text(HostCause cause);

// What the host found behind `error`, or else its class, in a few words.
std::string_view reason_text(const HostError& error);

// reason_text(error), with what the host found spelt out where it named
// more than a cause: the target of a symbolic link that leads nowhere.
std::string reason_of(const HostError& error);

// What a raised error concerns: the full path, the host path of `error`
// and, when the host found one, its cause.
ErrorSubject about(const std::string& full_path, const HostError& error);

}  // namespace zandrel
