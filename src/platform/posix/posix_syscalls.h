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
Sys<int> open_in(int directory, const std::string& name, int flags);
// A handle on a directory that serves only as a place to open names in.
Sys<int> open_directory_handle(const std::string& path);
Status stat_handle(int fd, struct stat& st);
// Follows a symbolic link when `follow` is set.
Status stat_path(const std::string& path, struct stat& st, bool follow);
Status lock_whole_file(int fd, bool exclusive);  // flock and an OFD lock
Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size);
Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size,
                          std::uint64_t offset);
Status write_all(int fd, const void* bytes, std::size_t size);
Status close_handle(int fd);
Status unlink_path(const std::string& path);
Status rename_path(const std::string& from, const std::string& to);
// Creates a new file from `pattern` (ending in XXXXXX) and names it there.
Sys<int> make_temporary(std::string& pattern);
Sys<std::vector<std::string>> read_directory(const std::string& path);
// The entries of a directory with their status (followed through a symbolic
// link, the link's own when it dangles), read through one directory handle.
struct EntryStatus {
  std::string name;
  struct stat status {};
  bool known = false;
};
Sys<std::vector<EntryStatus>> read_directory_status(const std::string& path);
Sys<std::uint64_t> free_bytes(const std::string& path);
Sys<std::string> real_path(const std::string& path);
Sys<std::string> working_directory();

}  // namespace zandrel::posix
