#include "platform/posix/posix_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

Sys<int> handle_of(int fd) { return fd == -1 ? Sys<int>{-1, errno} : Sys<int>{fd, 0}; }

struct Injected {
  Syscall call;
  int error;
  std::string path_part;
  int remaining;
};

std::vector<Injected>& injected_failures() {
  static std::vector<Injected> failures;
  return failures;
}

// The errno injected for this call, or 0.
int injected(Syscall call, const std::string& path = "") {
  for (Injected& failure : injected_failures()) {
    if (failure.call != call || failure.remaining <= 0) continue;
    if (path.find(failure.path_part) == std::string::npos) continue;
    if (--failure.remaining == 0) return failure.error;
  }
  return 0;
}

}  // namespace

void inject_failure(Syscall call, int error, std::string path_part, int nth) {
  injected_failures().push_back(Injected{call, error, std::move(path_part), nth});
}

void clear_injected_failures() { injected_failures().clear(); }

Sys<int> open_working_directory() {
  int fd = retry([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1 && errno == EACCES) fd = retry([] { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  return handle_of(fd);
}

Sys<int> open_directory(const std::string& path) {
  if (int error = injected(Syscall::read_directory, path)) return {-1, error};
  int fd = retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1 && errno == EACCES) {
    fd = retry([&] { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  }
  return handle_of(fd);
}

Sys<std::vector<EntryStatus>> read_directory_at(int directory,
                                                bool (*wanted)(const std::string&, void*),
                                                void* context, bool with_status) {
  Sys<std::vector<EntryStatus>> result;
  // Read through the handle itself, from the start: it stays open, and its
  // position is the program's alone. A handle that may only search the
  // directory cannot read it.
  if (::lseek(directory, 0, SEEK_SET) == -1) return {{}, errno == EBADF ? EACCES : errno};
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = retry([&] { return ::getdents64(directory, buffer, sizeof buffer); });
    if (got == -1) {
      result.error = errno == EBADF ? EACCES : errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      EntryStatus item;
      item.name = entry->d_name;
      // Only the names asked for are kept and looked at: a directory of
      // many other files costs one read of its names.
      if (!wanted(item.name, context)) continue;
      if (with_status && !injected(Syscall::stat, item.name)) {
        item.known = ::fstatat(directory, entry->d_name, &item.status, 0) == 0 ||
                     ::fstatat(directory, entry->d_name, &item.status, AT_SYMLINK_NOFOLLOW) == 0;
      }
      result.value.push_back(std::move(item));
    }
  }
  if (!result.ok()) result.value.clear();
  return result;
}

bool append_only(int directory) {
  int flags = 0;
  return ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

Sys<int> open_in(int directory, const std::string& name, int flags, mode_t mode) {
  if (int error = injected(Syscall::open, name)) return {-1, error};
  return handle_of(retry([&] { return ::openat(directory, name.c_str(), flags, mode); }));
}

Status stat_in(int directory, const std::string& name, struct stat& st, bool follow) {
  if (int error = injected(Syscall::stat, name)) return Status{error};
  return status_of(::fstatat(directory, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW));
}

Status stat_handle(int fd, struct stat& st) {
  if (int error = injected(Syscall::stat)) return Status{error};
  return status_of(::fstat(fd, &st));
}

Status access_handle(int fd, int mode) {
  if (::faccessat(fd, "", mode, AT_EMPTY_PATH | AT_EACCESS) == 0) return Status{};
  if (errno != EINVAL && errno != ENOSYS) return Status{errno};
  // A host too old to ask of a handle is asked of its name under /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return status_of(::faccessat(AT_FDCWD, self.c_str(), mode, AT_EACCESS));
}

Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size) {
  if (int error = injected(Syscall::read)) return {0, error};
  ssize_t got = retry([&] { return ::read(fd, buffer, size); });
  if (got == -1) return {0, errno};
  return {static_cast<std::size_t>(got), 0};
}

Sys<std::size_t> write_at(int fd, const void* bytes, std::size_t size, std::uint64_t offset) {
  if (int error = injected(Syscall::write)) return {0, error};
  ssize_t put = retry([&] { return ::pwrite(fd, bytes, size, static_cast<off_t>(offset)); });
  if (put == -1) return {0, errno};
  return {static_cast<std::size_t>(put), 0};
}

Status write_all(int fd, const void* bytes, std::size_t size) {
  if (int error = injected(Syscall::write)) return Status{error};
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
  if (int error = injected(Syscall::close)) {
    ::close(fd);
    return Status{error};
  }
  // On Linux the descriptor is released even when close reports EINTR, so
  // it must not be closed again.
  if (::close(fd) == -1 && errno != EINTR) return Status{errno};
  return Status{};
}

Status unlink_in(int directory, const std::string& name) {
  if (int error = injected(Syscall::unlink, name)) return Status{error};
  return status_of(::unlinkat(directory, name.c_str(), 0));
}

Status rename_in(int directory, const std::string& from, const std::string& to) {
  if (int error = injected(Syscall::rename, to)) return Status{error};
  return status_of(::renameat(directory, from.c_str(), directory, to.c_str()));
}

Sys<int> open_unnamed(int directory) {
  if (int error = injected(Syscall::unnamed)) return {-1, error};
  return handle_of(retry([&] { return ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }));
}

Status link_unnamed(int fd, int directory, const std::string& name) {
  if (int error = injected(Syscall::link, name)) return Status{error};
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return Status{};
  if (errno != EPERM && errno != ENOENT) return Status{errno};
  // Without the capability to link a handle itself, its name under /proc
  // does the same.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return status_of(::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW));
}

bool unnamed_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

Sys<std::uint64_t> free_bytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) == -1) return {0, errno};
  return {static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize, 0};
}

Status lock_whole_file(int fd, bool exclusive) {
  if (int error = injected(Syscall::lock)) return Status{error};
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

bool conflicting_lock_is_shared(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    return probe.l_type == F_RDLCK;
  }
  // No record lock in the way, so a flock one is: it is shared when a
  // shared one can still be had. The probe's own lock goes again at once.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return false;
  ::flock(fd, LOCK_UN);
  return true;
}

Status lock_exclusive_flock(int fd) {
  if (int error = injected(Syscall::lock)) return Status{error};
  if (retry([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == -1) {
    return Status{errno == EWOULDBLOCK ? EAGAIN : errno};
  }
  return Status{};
}

std::vector<HeldLock> locks_of_others(dev_t device, ino_t inode) {
  std::vector<HeldLock> held;
  std::unique_ptr<FILE, int (*)(FILE*)> list(std::fopen("/proc/locks", "re"), std::fclose);
  if (!list) return held;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a line with "->"
  // after its number is a process waiting for the lock, not holding it.
  char line[512];
  const auto self = static_cast<long>(::getpid());
  while (std::fgets(line, sizeof line, list.get()) != nullptr) {
    char kind[16];
    char mode[16];
    char access[16];
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long number = 0;
    if (std::strstr(line, "->") != nullptr) continue;
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major,
                    &minor, &number) != 7) {
      continue;
    }
    if (pid == self || number != inode || makedev(major, minor) != device) continue;
    held.push_back(HeldLock{std::strcmp(access, "WRITE") == 0});
  }
  return held;
}

bool is_terminal(int fd) { return !injected(Syscall::terminal) && ::isatty(fd) == 1; }

Sys<int> open_controlling_terminal() {
  if (int error = injected(Syscall::terminal, "/dev/tty")) return {-1, error};
  return handle_of(retry([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
}

Status terminal_settings(int fd, termios& settings) {
  if (int error = injected(Syscall::terminal)) return Status{error};
  return status_of(::tcgetattr(fd, &settings));
}

Status set_terminal_settings(int fd, const termios& settings) {
  if (int error = injected(Syscall::terminal)) return Status{error};
  return status_of(retry([&] { return ::tcsetattr(fd, TCSANOW, &settings); }));
}

Status discard_input(int fd) {
  if (int error = injected(Syscall::terminal)) return Status{error};
  return status_of(::tcflush(fd, TCIFLUSH));
}

Sys<bool> readable_within(int fd, int milliseconds, bool& hung_up) {
  pollfd ready{fd, POLLIN, 0};
  const int events = ::poll(&ready, 1, milliseconds);
  hung_up = false;
  if (events == -1) return {false, errno == EINTR ? 0 : errno};
  if (events == 0) return {false, 0};
  hung_up = (ready.revents & POLLIN) == 0;
  return {!hung_up, 0};
}

void set_signal_handler(int signal, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &old);
}

void restore_signal_handler(int signal, const struct sigaction& old) {
  ::sigaction(signal, &old, nullptr);
}

void sleep_for_milliseconds(int milliseconds) {
  timespec moment{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000 * 1000};
  while (::nanosleep(&moment, &moment) == -1 && errno == EINTR) {
  }
}

Sys<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return {{}, errno};
  return {resolved.get(), 0};
}

Status stat_path(const std::string& path, struct stat& st, bool follow) {
  return status_of(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st));
}

Sys<std::string> working_directory() {
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return {{}, errno};
  return {cwd.get(), 0};
}

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed. Where there
    // is no /dev/null (a bare chroot), the root directory holds the place:
    // every write to it fails, and no file the run opens can take it.
    int opened = retry([] { return ::open("/dev/null", O_RDWR); });
    if (opened == -1) opened = retry([] { return ::open("/", O_RDONLY | O_DIRECTORY); });
    if (opened != -1 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace zandrel::posix
