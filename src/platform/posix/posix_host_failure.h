// The failure class and the cause of an errno. A mechanism that learns more
// from its own call than the errno says (a link it did not follow, a pipe
// with no writer) names that cause itself; the class stays the errno's.
#pragma once

#include "platform/host_failure.h"

namespace zandrel {

// The failure class of a host errno for the given call. `directory_exists`
// tells ENOENT for the entry (file not found) from ENOENT for a directory on
// the way (path not found).
HostFailure failure_from_errno(int error, HostCall call,
                               bool directory_exists = true);

// What an errno says of the cause, for the diagnostic.
HostCause cause_from_errno(int error);

}  // namespace zandrel
