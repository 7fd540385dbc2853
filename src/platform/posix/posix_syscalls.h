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
#include <string>
#include <vector>

namespace zandrel::posix {

// The seam below the host's own logic. A test names a system call, a part of
// the name or path it is made on (empty: any call of that kind) and an
// errno; the nth such call then fails with that errno before the system
// sees it, so that the host's handling of failures no disk here can make is
// reached.
enum class Syscall {
  open,            // of a file or a directory entry
  read_directory,  // the open of a directory to be read
  stat,            // the status of an entry or a handle
  unlink,
  rename,
  link,
  unnamed,  // the open of a file without a name
  read,
  write,
  close,
  lock,
  terminal,  // the terminal's settings, its open, a flush
};
void inject_failure(Syscall call, int error, std::string path_part = "", int nth = 1);
void clear_injected_failures();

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
// The entries of the directory behind `directory` that `wanted` accepts,
// "." and ".." left out, with their status (a link followed, the link's own
// when it dangles) when `with_status`. The handle stays open.
struct EntryStatus {
  std::string name;
  struct stat status {};
  bool known = false;  // asked about, and told
};
Sys<std::vector<EntryStatus>> read_directory_at(int directory,
                                                bool (*wanted)(const std::string&, void*),
                                                void* context, bool with_status);
// Whether entries of the directory can be made but never removed or
// renamed (the append-only attribute).
bool append_only(int directory);

// Entries, by name in a directory and by handle.
Sys<int> open_in(int directory, const std::string& name, int flags, mode_t mode = 0);
Status stat_in(int directory, const std::string& name, struct stat& st, bool follow);
Status stat_handle(int fd, struct stat& st);
// Whether the user running the program may access the file behind `fd`
// (an O_PATH handle will do) as `mode` says (R_OK, W_OK): 0, EACCES, EROFS.
Status access_handle(int fd, int mode);
Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size);
Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size, std::uint64_t offset);
Status write_all(int fd, const void* bytes, std::size_t size);
Status close_handle(int fd);
Status unlink_in(int directory, const std::string& name);
Status rename_in(int directory, const std::string& from, const std::string& to);
// Creates a file without a name in the directory behind `directory`, for
// writing; it vanishes with its handle unless link_unnamed() names it.
Sys<int> open_unnamed(int directory);
// Gives the unnamed file behind `fd` the name `name` in the directory
// behind `directory`; the name must be free.
Status link_unnamed(int fd, int directory, const std::string& name);
// Whether an open_unnamed() failure means the file system cannot make
// unnamed files, so that a named temporary file must do.
bool unnamed_unsupported(int error);
Sys<std::uint64_t> free_bytes(const std::string& path);

// Locks. Both kinds of Linux lock stand for DOS sharing: a flock lock and an
// open file description lock, taken together, without waiting.
Status lock_whole_file(int fd, bool exclusive);
// After lock_whole_file() met another process's lock: whether that lock is
// a shared one (an exclusive one stands in the way otherwise).
bool conflicting_lock_is_shared(int fd);
// Takes the flock lock alone, exclusive, without waiting: whether another
// process holds any flock lock on the file.
Status lock_exclusive_flock(int fd);
// The locks and leases that processes other than this one hold on the file
// `device`/`inode`, as the host lists them; exclusive ones marked.
struct HeldLock {
  bool exclusive = false;
};
std::vector<HeldLock> locks_of_others(dev_t device, ino_t inode);

// Terminals.
bool is_terminal(int fd);
// The controlling terminal, for reading keys; -1 (and the errno) when the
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
void set_signal_handler(int signal, void (*handler)(int), struct sigaction& old);
void restore_signal_handler(int signal, const struct sigaction& old);
void sleep_for_milliseconds(int milliseconds);

// Paths and the process.
Sys<std::string> real_path(const std::string& path);
Status stat_path(const std::string& path, struct stat& st, bool follow);
Sys<std::string> working_directory();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (the root
// directory, where writes fail, when there is no /dev/null).
void open_missing_standard_streams();

}  // namespace zandrel::posix
