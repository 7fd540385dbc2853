#include "platform/posix/posix_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zandrel::posix {

namespace {

template <class Call>
auto retry(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

Status status_of(long result) { return Status{result == -1 ? errno : 0}; }

}  // namespace

Sys<int> open_file(const std::string& path, int flags, mode_t mode) {
  int fd = retry([&] { return ::open(path.c_str(), flags, mode); });
  if (fd == -1) return {-1, errno};
  return {fd, 0};
}

Sys<int> open_in(int directory, const std::string& name, int flags) {
  int fd = retry([&] { return ::openat(directory, name.c_str(), flags); });
  if (fd == -1) return {-1, errno};
  return {fd, 0};
}

Sys<int> open_directory_handle(const std::string& path) {
  int fd = retry([&] { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1) return {-1, errno};
  return {fd, 0};
}

Status stat_handle(int fd, struct stat& st) {
  return status_of(::fstat(fd, &st));
}

Status stat_path(const std::string& path, struct stat& st, bool follow) {
  return status_of(follow ? ::stat(path.c_str(), &st)
                          : ::lstat(path.c_str(), &st));
}

Status lock_whole_file(int fd, bool exclusive) {
  if (retry([&] { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) == -1) {
    return Status{errno == EWOULDBLOCK ? EAGAIN : errno};
  }
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (retry([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == -1) {
    return Status{errno == EACCES ? EAGAIN : errno};
  }
  return Status{};
}

Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size) {
  ssize_t got = retry([&] { return ::read(fd, buffer, size); });
  if (got == -1) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size,
                          std::uint64_t offset) {
  ssize_t put = retry([&] {
    return ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
  });
  if (put == -1) return {0, errno};
  return {static_cast<std::size_t>(put), 0};
}

Status write_all(int fd, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t put = retry([&] { return ::write(fd, next, size); });
    if (put == -1) return Status{errno};
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return Status{};
}

Status close_handle(int fd) {
  // On Linux the descriptor is released even when close reports EINTR, so
  // it must not be closed again.
  if (::close(fd) == -1 && errno != EINTR) return Status{errno};
  return Status{};
}

Status unlink_path(const std::string& path) {
  return status_of(::unlink(path.c_str()));
}

Status rename_path(const std::string& from, const std::string& to) {
  return status_of(::rename(from.c_str(), to.c_str()));
}

Sys<int> make_temporary(std::string& pattern) {
  int fd = retry([&] { return ::mkostemp(pattern.data(), O_CLOEXEC); });
  if (fd == -1) return {-1, errno};
  return {fd, 0};
}

namespace {

// Calls `take(dir_fd, name)` for each entry of `path` but "." and "..";
// gives the errno of a failure to open or read the directory, else 0.
template <class Take>
int each_entry(const std::string& path, Take take) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return errno;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(::dirfd(dir.get()), entry->d_name);
  }
}

}  // namespace

Sys<std::vector<std::string>> read_directory(const std::string& path) {
  Sys<std::vector<std::string>> result;
  result.error = each_entry(path, [&](int, const char* name) { result.value.emplace_back(name); });
  if (!result.ok()) result.value.clear();
  return result;
}

Sys<std::vector<EntryStatus>> read_directory_status(const std::string& path) {
  Sys<std::vector<EntryStatus>> result;
  result.error = each_entry(path, [&](int fd, const char* name) {
    EntryStatus item;
    item.name = name;
    item.known = ::fstatat(fd, name, &item.status, 0) == 0 ||
                 ::fstatat(fd, name, &item.status, AT_SYMLINK_NOFOLLOW) == 0;
    result.value.push_back(std::move(item));
  });
  if (!result.ok()) result.value.clear();
  return result;
}

Sys<std::uint64_t> free_bytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) == -1) return {0, errno};
  return {static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize, 0};
}

Sys<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> resolved(
      ::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return {{}, errno};
  return {resolved.get(), 0};
}

Sys<std::string> working_directory() {
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return {{}, errno};
  return {cwd.get(), 0};
}

}  // namespace zandrel::posix
