// The failure class of a Win32 error code. win32_host_failure.cpp is the
// only place that reads GetLastError.
#pragma once

#include <cstdint>

#include "platform/host_failure.h"

namespace zandrel::win32 {

// The last Win32 error code of the calling thread.
std::uint32_t last_error();

// The failure class of a Win32 error code for the given call.
HostFailure failure_from_code(std::uint32_t code, HostCall call);

// What a Win32 error code tells of its cause, for diagnostics.
HostCause cause_from_code(std::uint32_t code);

// Makes `code` the thread's last Win32 error, for a result that came from
// below the Win32 API (an NTSTATUS made into its Win32 code).
void set_last_error(std::uint32_t code);

}  // namespace zandrel::win32
