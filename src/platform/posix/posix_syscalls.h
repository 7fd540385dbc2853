// Thin wrappers over every system call the POSIX host makes. Each returns
// the errno of a failure instead of leaving it in errno, and retries a call
// that a signal interrupted. This is the only place that reads errno.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_settings.h"

namespace zandrel::posix {

// The seam below the host's own logic. A test names a system call, a part of
// the name or path it is made on (empty: any call of that kind) and an
// errno; the nth such call then fails with that errno before the system
// sees it, so that the host's handling of failures no disk here can make is
// reached. Every wrapper below passes the seam.
enum class Syscall {
  open,            // of a file or an entry to look at
  open_directory,  // of a directory, to hold it
  read_directory,  // the reading of a held directory's entries
  stat,            // the status of an entry, a handle or a path
  access,          // whether the user may open an entry
  unlink,
  create,   // of a new named file
  unnamed,  // of a file without a name
  link,     // the naming of a file without a name
  read,
  write,
  close,
  lock,        // taking a lock, or asking about the one in the way
  lock_table,  // the list of every lock that processes hold (each piece of it a read)
  free_space,
  limit,      // of the process's resources
  terminal,  // the terminal's settings, its open, a flush, the test for one
  poll,
  signal,
  sleep,
  real_path,
  working_directory,
  standard_streams,
};
void inject_failure(Syscall call, int error, std::string path_part = "", int nth = 1);
// What the nth read gives in place of the bytes the file holds, as a file
// system that answers wrong does: as many NUL bytes, or nothing at all, as
// at the end of the data. The read itself is made and succeeds.
enum class WrongRead { nul_bytes, nothing };
void inject_wrong_read(WrongRead wrong, int nth = 1);
// Clears injected failures and wrong reads alike.
void clear_injected_failures();
// Called before every call that passes the seam, with its kind and the name
// or path it is made on (empty for a call on a handle): a test holds the
// run at a moment of its choosing, or counts the calls.
void watch_calls(std::function<void(Syscall call, const std::string& path)> watcher);

template <class T>
struct Sys {
  T value{};
  int error = 0;
  bool ok() const { return error == 0; }
};

struct Status {
  int error = 0;
  bool ok() const { return error == 0; }
};

// Directories. A handle on a directory that may be searched but not read
// serves to open and look at names in it; reading it then fails.
Sys<int> open_working_directory();  // through ".", not by a name
Sys<int> open_directory(const std::string& path);
// The directory `name` in the directory behind `directory`, a link there
// followed.
Sys<int> open_directory_in(int directory, const std::string& name);
// The entries of the directory behind `directory` that `wanted` accepts,
// "." and ".." left out, each handed to `take` as it is read, with its
// status (a link followed, the link's own when it dangles) when
// `with_status`, or none. An entry gone before its status was read is left
// out; any other failure to read a status fails the reading, and what was
// taken before it is not the directory's listing. The handle stays open.
using DirectoryTake = std::function<void(std::string_view name, const struct statx* status)>;
struct DirectoryRead {
  bool status_failed = false;  // the names were read, the status of one was refused
};
// Reads the held directory `directory` from its start; `moved` says the
// handle has been read before, so that its position must go back first.
Sys<DirectoryRead> read_directory_at(int directory,
                                     const std::function<bool(std::string_view)>& wanted,
                                     bool with_status, bool moved, const DirectoryTake& take);

// Entries, by name in a directory and by handle.
Sys<int> open_in(int directory, const std::string& name, int flags);
Status stat_in(int directory, const std::string& name, struct statx& status, bool follow);
// What the symbolic link `name` in the directory holds.
Sys<std::string> read_link_in(int directory, const std::string& name);
Status stat_handle(int fd, struct statx& status);
// Whether the user running the program may access the file behind `fd`
// (an O_PATH handle will do) as `mode` says (R_OK, W_OK): 0, EACCES, EROFS.
Status access_handle(int fd, int mode);
// At `offset`, or at the handle's own position without one.
Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size, const std::int64_t* offset);
Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size, std::uint64_t offset);
// The whole of `bytes` to a pipe or terminal, however many writes it takes.
Status write_all(int fd, const void* bytes, std::size_t size);
Status close_handle(int fd);
Status unlink_in(int directory, const std::string& name);
// A new file `name` in the directory, for reading and writing; EEXIST when
// the name is taken by anything, a dangling link included.
Sys<int> create_in(int directory, const std::string& name);
// Creates a file without a name in the directory behind `directory`, for
// reading and writing; it vanishes with its handle unless link_unnamed()
// names it.
Sys<int> open_unnamed(int directory);
// Gives the unnamed file behind `fd` the name `name` in the directory
// behind `directory`; the name must be free.
Status link_unnamed(int fd, int directory, const std::string& name);
// Whether an open_unnamed() or link_unnamed() failure means the file system
// or the process cannot make named files that way.
bool unnamed_unsupported(int error);
// The blocks left on the file system of the file or directory behind `fd`
// that the user may fill, and their size.
struct FreeSpace {
  std::uint64_t blocks = 0;
  std::uint64_t block_size = 1;
  // The files that may still be made, where the file system counts them.
  std::optional<std::uint64_t> entries;
};
Sys<FreeSpace> free_space_at(int fd);
// The largest size a file may grow to (RLIMIT_FSIZE); nullopt for none.
Sys<std::optional<std::uint64_t>> file_size_limit();
// The user the program runs as, for telling whose an entry is.
uid_t effective_user();

// Locks. Both kinds of Linux lock stand for DOS sharing: a flock lock and an
// open file description lock, taken together, without waiting.
Status lock_whole_file(int fd, bool exclusive);
// The record lock in the way of an exclusive one on the file behind `fd`,
// which must be open for reading or writing: found, shared or not, and
// whether this very process holds it (a traditional record lock that the
// program that started it took and handed down through exec). Any close
// of a descriptor on the file would end such a lock.
struct RecordLock {
  bool found = false;
  bool shared = false;
  bool this_process = false;
};
Sys<RecordLock> record_lock_in_the_way(int fd);
// After lock_whole_file() met a lock: whether it is a shared one (an
// exclusive one stands in the way otherwise), and whether it is a record
// lock of this very process.
struct Conflict {
  bool shared = false;
  bool this_process = false;
};
Sys<Conflict> conflicting_lock(int fd);
// Gives up the locks lock_whole_file() took on `fd` and keeps the
// descriptor open, so that a record lock of this process stays held.
Status unlock_whole_file(int fd);
// Every lock and lease that processes hold, as the host lists them: on the
// file `device`/`inode`, held by which process, exclusive or not.
struct HeldLock {
  dev_t device = 0;
  ino_t inode = 0;
  long process = 0;
  bool exclusive = false;
};
// How much of the system's locks the table shows.
enum class TableSight {
  whole,
  // The process lives in a pid namespace of its own (a container): the
  // table leaves out every lock of the processes outside it.
  this_namespace_only,
  // What stands at /proc/locks is not the kernel's table (a file bound
  // over it, a /proc that is not procfs).
  not_the_kernels,
};
struct LockTable {
  TableSight sight = TableSight::whole;
  std::vector<HeldLock> locks;  // empty unless the sight is whole
};
Sys<LockTable> lock_table();

// Terminals.
Sys<bool> is_terminal(int fd);
// The controlling terminal, for reading keys; ENXIO and the like when the
// process has none.
Sys<int> open_controlling_terminal();
Status terminal_settings(int fd, termios& settings);
Status set_terminal_settings(int fd, const termios& settings);
// Discards what has been typed and not yet read.
Status discard_input(int fd);
// Whether `fd` has something to read within `milliseconds`; false on a
// hang-up, which ends any wait for a key.
Sys<bool> readable_within(int fd, int milliseconds, bool& hung_up);

// Signals and time.
Status set_signal_handler(int signal, void (*handler)(int), struct sigaction& old);
Status restore_signal_handler(int signal, const struct sigaction& old);
Status sleep_for_milliseconds(int milliseconds);

// Paths and the process.
Sys<std::string> real_path(const std::string& path);
Status stat_path(const std::string& path, struct statx& status, bool follow);
Sys<std::string> working_directory();
// The process's environment variables, name and value, in their order there:
// views of the environment itself, valid while nothing changes it.
std::vector<EnvironmentVariable> environment();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (the root
// directory, where writes fail, when there is no /dev/null). Gives which
// were closed: bit 0 for standard input, 1 for output, 2 for error.
Sys<int> open_missing_standard_streams();

}  // namespace zandrel::posix
