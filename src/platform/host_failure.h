// What the host reports when a file service fails, in the terms the DOS
// side of the program understands, and the small result type of every host
// call. Each host maps its own reports onto these classes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zandrel {

enum class HostFailure {
  file_not_found,     // the entry is missing, its directory exists
  path_not_found,     // a directory of the path is missing
  access_denied,      // refused for a cause other than sharing
  sharing_violation,  // another process holds a lock that conflicts
  write_protected,    // the medium is read-only
  disk_full,          // no room for the bytes written
  write_fault,        // the device failed a write
  hardware_fault,     // the device failed otherwise
  unknown_unit,       // no such device behind the name
  drive_not_ready,    // no medium in the drive
  unknown_medium,     // the medium cannot be recognised
  no_free_handle,     // the process or system ran out of descriptors
  no_memory,
  bad_name,           // the host refuses the name (too long)
  already_exists,     // a new entry was wanted and the name is taken
  not_supported,      // the file system cannot do this at all
  waiting,            // a pipe or device gave nothing within a short wait; ask again
  other,
};

// What the host found behind a failure, finer than its class. It only tells
// the user why: the error number never depends on it.
enum class HostCause {
  unknown,
  read_only_file,         // no write permission at all: the read-only attribute
  directory,              // not a regular file
  symbolic_link,          // not a regular file, and not followed
  link_loop,              // symbolic links that lead to one another, or too deep
  dangling_link,          // a symbolic link whose target does not exist
  device,                 // a device, pipe or socket: not a regular file
  not_a_directory,        // a file stands where a directory should
  permission_denied,      // the host's own permissions refuse it
  locked_shared,          // another process holds a shared lock
  locked_exclusive,       // another process holds an exclusive lock
  share_mode,             // another program holds it open and shares it with no one
  deny_write,             // another program holds it open and lets no one else write it
  disk_full,
  read_only_file_system,
  file_size_limit,
  closed_pipe,            // nothing reads the other end any more
  replaced,               // another file stands under the name the program wrote
  append_only,            // the directory lets files be made, never removed
  immutable,              // the entry can be neither changed nor removed
  append_only_file,       // a file that may only grow at its end
  not_searchable,         // a directory whose names can be read but not looked up
  sticky_directory,       // the directory keeps each user's files from the others
  directory_removed,      // the directory was removed while the run held it
  would_block,            // a pipe that does not wait was full
  closed_stream,          // a standard stream the program was started without
  busy,                   // in use by the system (a running program, a mount)
  taken_away,             // removed by another program while the run wrote it
  too_large,              // a size or time the host's file interface cannot hold
  no_free_entries,        // the file system has room for bytes but not for another file
  partial_lock_table,     // the lock table shows only the processes of a container
  false_lock_table,       // what stands for the lock table is not the system's
};

// The kind of a lock on a file: many may hold a shared one, one an
// exclusive one.
enum class LockKind { shared, exclusive };

// The host call a failure came from: some reports mean one class for a
// write and another otherwise.
enum class HostCall { open, read, write, close, remove, list, create };

struct HostError {
  HostError(HostFailure why, std::string path, HostCause found = HostCause::unknown)
      : failure(why), host_path(std::move(path)), cause(found) {}

  HostFailure failure;
  // The entry the failed call was about, as the host spells its path: set
  // by the host object whose call failed (host_file_system.h), or by the
  // DOS rules for a refusal of their own; empty where a call is about no
  // entry (the file size limit).
  std::string host_path;
  HostCause cause;
  std::string link_target;  // for dangling_link: where the link leads, as it holds it
  // Met at the entry that stood under the name before a file was to
  // replace it (an earlier run's DIRFILE), not at the new file.
  bool earlier_entry = false;
  // A file partly written under the name that stays, since it could not
  // be removed after the failure: why.
  std::shared_ptr<const HostError> left_behind;
  // Of a lock refused as a sharing_violation: the kind of the lock that the
  // system said stands in the way, where it said. The DOS rules name the
  // cause from it.
  std::optional<LockKind> lock_in_the_way;
};

// The value of a host call that gives nothing back but success.
struct Done {};

template <class T>
class [[nodiscard]] HostResult {
 public:
  HostResult(T value) : state_(std::move(value)) {}
  HostResult(HostError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const HostError& error() const { return std::get<1>(state_); }
  HostError& error() { return std::get<1>(state_); }

 private:
  std::variant<T, HostError> state_;
};

}  // namespace zandrel
