// Thin wrappers over the system calls the host layer makes. Each returns the
// errno of a failure instead of leaving it in errno, and retries a call that
// a signal interrupted. This is the only place that reads errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel::posix {

// The seam below the host's own logic. A test names a system call, a part of
// the path it is made on (empty: any call of that kind) and an errno; the
// nth such call then fails with that errno before the system sees it, so
// that the host's handling of failures no disk here can make is reached.
enum class Syscall { open, unlink, rename, link, unnamed, write, close, lock, read_directory };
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

Sys<int> open_file(const std::string& path, int flags, mode_t mode = 0);
// Opens `name` in the directory behind the handle `directory`.
Sys<int> open_in(int directory, const std::string& name, int flags, mode_t mode = 0);
// A handle on this process's working directory, taken through "." and not
// by a name that may lead elsewhere by now.
Sys<int> open_working_directory();
// The status of `name` in the directory behind `directory`, a symbolic link
// there followed when `follow` is set.
Status stat_in(int directory, const std::string& name, struct stat& st, bool follow);
// Whether the user running the program may access the file behind `fd`
// (an O_PATH handle will do) as `mode` says (R_OK, W_OK): 0, EACCES, EROFS.
Status access_handle(int fd, int mode);
Status unlink_in(int directory, const std::string& name);
Status rename_in(int directory, const std::string& from, const std::string& to);
// Whether entries of the directory behind `directory` can be created but
// never removed or renamed (the append-only attribute).
bool append_only(int directory);
// The locks and leases that processes other than this one hold on the file
// `device`/`inode`, as the host lists them; exclusive ones marked.
struct HeldLock {
  bool exclusive = false;
};
std::vector<HeldLock> locks_of_others(dev_t device, ino_t inode);
// A handle on a directory that serves only as a place to open names in.
Sys<int> open_directory_handle(const std::string& path);
Status stat_handle(int fd, struct stat& st);
// Follows a symbolic link when `follow` is set.
Status stat_path(const std::string& path, struct stat& st, bool follow);
Status lock_whole_file(int fd, bool exclusive);  // flock and an OFD lock
// Takes the flock lock alone, exclusive, without waiting: whether another
// process holds any flock lock on the file.
Status lock_exclusive_flock(int fd);
// After lock_whole_file() met another process's lock: whether that lock is
// a shared one (an exclusive one stands in the way otherwise).
bool conflicting_lock_is_shared(int fd);
Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size);
Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size,
                          std::uint64_t offset);
Status write_all(int fd, const void* bytes, std::size_t size);
Status close_handle(int fd);
Status unlink_path(const std::string& path);
Status rename_path(const std::string& from, const std::string& to);
// Creates a file without a name in the directory behind `directory`, for
// writing; it vanishes with its handle unless link_unnamed() names it.
Sys<int> open_unnamed(int directory);
// Gives the unnamed file behind `fd` the name `name` in the directory
// behind `directory`; the name must be free.
Status link_unnamed(int fd, int directory, const std::string& name);
// Whether an open_unnamed() failure means the file system cannot make
// unnamed files, so that a named temporary file must do.
bool unnamed_unsupported(int error);
Sys<std::vector<std::string>> read_directory(const std::string& path);
// The same, through a handle on the directory, which stays open.
Sys<std::vector<std::string>> read_directory_names_at(int directory);
// A handle on a directory that can be read and that names can be opened in.
Sys<int> open_directory(const std::string& path);
// The entries of the directory behind `directory` whose name `wanted`
// accepts, with their status (followed through a symbolic link, the link's
// own when it dangles); the others are passed over. The handle stays open.
struct EntryStatus {
  std::string name;
  struct stat status {};
  bool known = false;
};
Sys<std::vector<EntryStatus>> read_directory_at(int directory,
                                                bool (*wanted)(const std::string&, void*),
                                                void* context);
Sys<std::uint64_t> free_bytes(const std::string& path);
Sys<std::string> real_path(const std::string& path);
Sys<std::string> working_directory();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (the root
// directory, where writes fail, when there is no /dev/null).
void open_missing_standard_streams();

}  // namespace zandrel::posix
