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

// The failure class of the last Win32 error for the given call.
inline HostFailure last_failure(HostCall call) {
  return failure_from_code(last_error(), call);
}

}  // namespace zandrel::win32
