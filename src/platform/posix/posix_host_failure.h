// The failure class and the cause of an errno. A mechanism that learns more
// from its own call than the errno says (a link it did not follow, a pipe
// with no writer) names that cause itself; the class stays the errno's.
#pragma once

#include "platform/host_failure.h"

namespace zandrel {

// The failure class of a host errno for the given call. ENOENT is the
// entry missing (file not found), whatever was sought: a directory that is
// not there is made a path not found by the DOS rules, which know it was
// a directory they asked for.
HostFailure failure_from_errno(int error, HostCall call);

// What an errno says of the cause, for the diagnostic.
HostCause cause_from_errno(int error);

}  // namespace zandrel
