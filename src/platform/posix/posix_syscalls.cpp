#include "platform/posix/posix_syscalls.h"

#include <dirent.h>
#include <linux/magic.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/fault_matcher.h"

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

// Set for good once a test arms a failure, a wrong read or a watcher: a run
// of the program, which arms none, passes each wrapper's asking at once.
constinit bool seam_in_use = false;

FaultMatcher<Syscall, int>& injected_failures() {
  static FaultMatcher<Syscall, int> failures;
  return failures;
}

struct InjectedRead {
  WrongRead wrong;
  int remaining;
};

std::vector<InjectedRead>& wrong_reads() {
  static std::vector<InjectedRead> reads;
  return reads;
}

// Whether this read is one a test made answer wrong, and how.
std::optional<WrongRead> wrong_read() {
  if (!seam_in_use) return std::nullopt;
  for (InjectedRead& read : wrong_reads()) {
    if (read.remaining > 0 && --read.remaining == 0) return read.wrong;
  }
  return std::nullopt;
}

std::function<void(Syscall, const std::string&)>& call_watcher() {
  static std::function<void(Syscall, const std::string&)> watcher;
  return watcher;
}

// What a test armed for this call: the watcher is told of it, and the
// errno injected for it, or 0, is given back.
[[gnu::noinline]] int armed(Syscall call, std::string_view path) {
  if (const auto& watcher = call_watcher()) watcher(call, std::string(path));
  return injected_failures().due(call, path).value_or(0);
}

// Every wrapper asks first. With nothing armed, as in every run of the
// program, asking costs one test in the wrapper itself.
inline int injected(Syscall call, std::string_view path = {}) {
  if (!seam_in_use) [[likely]] return 0;
  return armed(call, path);
}

constexpr unsigned kStatusFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE |
                                   STATX_MTIME;

int statx_at(int directory, const char* name, int flags, struct statx& status) {
  return ::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT, kStatusFields, &status);
}

}  // namespace

void inject_failure(Syscall call, int error, std::string path_part, int nth) {
  seam_in_use = true;
  injected_failures().arm(call, error, std::move(path_part), nth);
}

void inject_wrong_read(WrongRead wrong, int nth) {
  seam_in_use = true;
  wrong_reads().push_back(InjectedRead{wrong, nth});
}

void clear_injected_failures() {
  injected_failures().clear();
  wrong_reads().clear();
}

void watch_calls(std::function<void(Syscall, const std::string&)> watcher) {
  seam_in_use = true;
  call_watcher() = std::move(watcher);
}

Sys<int> open_working_directory() {
  if (int error = injected(Syscall::open_directory, ".")) return {-1, error};
  int fd = retry([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1 && errno == EACCES) fd = retry([] { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  return handle_of(fd);
}

Sys<int> open_directory(const std::string& path) {
  if (int error = injected(Syscall::open_directory, path)) return {-1, error};
  int fd = retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1 && errno == EACCES) {
    fd = retry([&] { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  }
  return handle_of(fd);
}

Sys<int> open_directory_in(int directory, const std::string& name) {
  if (int error = injected(Syscall::open_directory, name)) return {-1, error};
  int fd = retry([&] { return ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  // A directory that may be searched but not read still leads to its entries.
  if (fd == -1 && errno == EACCES) {
    fd = retry([&] { return ::openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  }
  return handle_of(fd);
}

Sys<DirectoryRead> read_directory_at(int directory,
                                     const std::function<bool(std::string_view)>& wanted,
                                     bool with_status, bool moved, const DirectoryTake& take) {
  Sys<DirectoryRead> result;
  if (int error = injected(Syscall::read_directory)) return {{}, error};
  // Read through the handle itself, from the start: it stays open, and its
  // position is the program's alone. A handle that may only search the
  // directory cannot read it (EBADF, from either call).
  if (moved && ::lseek(directory, 0, SEEK_SET) == -1) {
    return {{}, errno == EBADF ? EACCES : errno};
  }
  alignas(dirent64) char buffer[32768];
  struct statx status;
  for (;;) {
    const ssize_t got = retry([&] { return ::getdents64(directory, buffer, sizeof buffer); });
    if (got == -1) {
      result.error = errno == EBADF ? EACCES : errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got && result.ok();) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Only the names asked for are kept and looked at: a directory of
      // many other files costs one read of its names.
      if (!wanted(name)) continue;
      if (with_status) {
        int error = injected(Syscall::stat, name);
        if (error == 0 && statx_at(directory, entry->d_name, 0, status) != 0 &&
            statx_at(directory, entry->d_name, AT_SYMLINK_NOFOLLOW, status) != 0) {
          error = errno;
        }
        // Gone since its name was read: it is not there to be listed.
        if (error == ENOENT) continue;
        if (error != 0) {
          result.error = error;
          result.value.status_failed = true;
          break;
        }
      }
      take(name, with_status ? &status : nullptr);
    }
    if (!result.ok()) break;
  }
  return result;
}

Sys<int> open_in(int directory, const std::string& name, int flags) {
  if (int error = injected(Syscall::open, name)) return {-1, error};
  return handle_of(retry([&] { return ::openat(directory, name.c_str(), flags); }));
}

Status stat_in(int directory, const std::string& name, struct statx& status, bool follow) {
  if (int error = injected(Syscall::stat, name)) return Status{error};
  return status_of(statx_at(directory, name.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, status));
}

Sys<std::string> read_link_in(int directory, const std::string& name) {
  if (int error = injected(Syscall::stat, name)) return {{}, error};
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(directory, name.c_str(), target.data(), target.size());
    if (got == -1) return {{}, errno};
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return {target, 0};
    }
    target.resize(target.size() * 2);
  }
}

Status stat_handle(int fd, struct statx& status) {
  if (int error = injected(Syscall::stat)) return Status{error};
  return status_of(statx_at(fd, "", AT_EMPTY_PATH, status));
}

Status access_handle(int fd, int mode) {
  if (int error = injected(Syscall::access)) return Status{error};
  if (::faccessat(fd, "", mode, AT_EMPTY_PATH | AT_EACCESS) == 0) return Status{};
  if (errno != EINVAL && errno != ENOSYS) return Status{errno};
  // A host too old to ask of a handle is asked of its name under /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return status_of(::faccessat(AT_FDCWD, self.c_str(), mode, AT_EACCESS));
}

Sys<std::size_t> read_some(int fd, void* buffer, std::size_t size, const std::int64_t* offset) {
  if (int error = injected(Syscall::read)) return {0, error};
  const ssize_t got = offset != nullptr ? retry([&] { return ::pread(fd, buffer, size, *offset); })
                                        : retry([&] { return ::read(fd, buffer, size); });
  if (got == -1) return {0, errno};
  if (const auto wrong = wrong_read()) {
    if (*wrong == WrongRead::nothing) return {0, 0};
    std::memset(buffer, 0, static_cast<std::size_t>(got));
  }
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

Sys<int> create_in(int directory, const std::string& name) {
  if (int error = injected(Syscall::create, name)) return {-1, error};
  return handle_of(retry([&] {
    return ::openat(directory, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
  }));
}

Sys<int> open_unnamed(int directory) {
  if (int error = injected(Syscall::unnamed)) return {-1, error};
  return handle_of(retry([&] { return ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); }));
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
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == EPERM ||
         error == ENOENT;
}

Sys<FreeSpace> free_space_at(int fd) {
  if (int error = injected(Syscall::free_space)) return {{}, error};
  struct statvfs vfs {};
  if (::fstatvfs(fd, &vfs) == -1) return {{}, errno};
  // Root may fill the blocks kept back for it; nobody else may.
  const bool root = effective_user() == 0;
  const std::uint64_t blocks = root ? vfs.f_bfree : vfs.f_bavail;
  FreeSpace space{blocks, vfs.f_frsize == 0 ? vfs.f_bsize : vfs.f_frsize, std::nullopt};
  // A file system that makes its inodes as it needs them counts none.
  if (vfs.f_files != 0) space.entries = root ? vfs.f_ffree : vfs.f_favail;
  return {space, 0};
}

Sys<std::optional<std::uint64_t>> file_size_limit() {
  if (int error = injected(Syscall::limit)) return {std::nullopt, error};
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == -1) return {std::nullopt, errno};
  if (limit.rlim_cur == RLIM_INFINITY) return {std::nullopt, 0};
  return {static_cast<std::uint64_t>(limit.rlim_cur), 0};
}

namespace {

// The effective user, once asked; -1 until then. Each description of an
// entry needs it, and a system call for each would cost as much as the
// description's own.
std::atomic<long long> asked_user{-1};

}  // namespace

// Learnt once per process: the program never changes its user. A forked
// child forgets it, so that a child that gives up its rights (a service
// dropping root, a test running as another user) is answered for the user
// it is then.
uid_t effective_user() {
  const long long known = asked_user.load(std::memory_order_relaxed);
  if (known >= 0) return static_cast<uid_t>(known);
  // Kept only where a fork is sure to forget it; asked every time
  // elsewhere.
  static const bool forgotten_at_fork = [] {
    return ::pthread_atfork(nullptr, nullptr, [] { asked_user.store(-1); }) == 0;
  }();
  const uid_t user = ::geteuid();
  if (forgotten_at_fork) asked_user.store(user, std::memory_order_relaxed);
  return user;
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

Sys<RecordLock> record_lock_in_the_way(int fd) {
  if (int error = injected(Syscall::lock)) return {{}, error};
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == -1) return {{}, errno};
  if (probe.l_type == F_UNLCK) return {{}, 0};
  // An open file description lock has no process (-1); a traditional one
  // names its own, in this process's pid namespace.
  return {{true, probe.l_type == F_RDLCK, probe.l_pid == ::getpid()}, 0};
}

Sys<Conflict> conflicting_lock(int fd) {
  auto record = record_lock_in_the_way(fd);
  if (!record.ok()) return {{}, record.error};
  if (record.value.found) return {{record.value.shared, record.value.this_process}, 0};
  // No record lock in the way, so a flock one is: it is shared when a
  // shared one can still be had. The probe's own lock goes again at once.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return {{}, errno == EWOULDBLOCK ? 0 : errno};
  ::flock(fd, LOCK_UN);
  return {{true, false}, 0};
}

Status unlock_whole_file(int fd) {
  if (int error = injected(Syscall::lock)) return Status{error};
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == -1) return Status{errno};
  return status_of(::flock(fd, LOCK_UN));
}

namespace {

// The inode of the first pid namespace, the one every process of a system
// without containers lives in; the kernel gives it this fixed number.
constexpr ino_t kInitialPidNamespace = 0xEFFFFFFCU;

// One reading of the table from its start. The kernel makes each read of
// it afresh, one page at the most, under the lock of the whole table:
// large reads keep the pieces few, and a table that leaves room in its
// first page came whole. `whole` says whether it did.
Status read_table(int fd, std::string& text, bool& whole) {
  text.clear();
  whole = false;
  int pieces = 0;
  // Room for a few of the longest lines: a first piece that leaves less
  // may have stopped for want of room, not at the table's end.
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t room = page > 512 ? static_cast<std::size_t>(page) - 512 : 0;
  if (::lseek(fd, 0, SEEK_SET) == -1) return Status{errno};
  std::vector<char> buffer(1 << 16);
  for (;;) {
    // Each piece passes the seam: a test changes the table between two.
    if (int error = injected(Syscall::read, "/proc/locks")) return Status{error};
    const ssize_t got = retry([&] { return ::read(fd, buffer.data(), buffer.size()); });
    if (got == -1) return Status{errno};
    if (got == 0) {
      whole = pieces <= 1 && text.size() < room;
      return Status{};
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
    ++pieces;
  }
}

// "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a line with "->"
// after its number is a process waiting for the lock, not holding it.
void parse_table(const std::string& text, std::vector<HeldLock>& held) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    char kind[16];
    char mode[16];
    char access[16];
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long number = 0;
    if (line.find("->") != std::string::npos) continue;
    if (std::sscanf(line.c_str(), "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid,
                    &major, &minor, &number) != 7) {
      continue;
    }
    held.push_back(HeldLock{makedev(major, minor), static_cast<ino_t>(number), pid,
                            std::strcmp(access, "WRITE") == 0});
  }
}

}  // namespace

Sys<LockTable> lock_table() {
  if (int error = injected(Syscall::lock_table, "/proc/locks")) return {{}, error};
  const int fd = retry([] { return ::open("/proc/locks", O_RDONLY | O_CLOEXEC); });
  if (fd == -1) return {{}, errno};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  Sys<LockTable> table;
  struct statfs system {};
  if (::fstatfs(fd, &system) == -1) return {{}, errno};
  if (system.f_type != PROC_SUPER_MAGIC) {
    table.value.sight = TableSight::not_the_kernels;
    return table;
  }
  // The table shows only the locks of processes that the pid namespace of
  // this /proc can see; the namespace of the process itself is the one to
  // ask, since that is the one a /proc mounted for a container shows.
  struct stat space {};
  if (::stat("/proc/self/ns/pid", &space) == 0) {
    if (space.st_ino != kInitialPidNamespace) {
      table.value.sight = TableSight::this_namespace_only;
      return table;
    }
  } else if (errno != ENOENT) {
    // ENOENT: a kernel without pid namespaces, where every process is seen.
    return {{}, errno};
  }
  std::string text;
  bool whole = false;
  if (Status read = read_table(fd, text, whole); !read.ok()) return {{}, read.error};
  parse_table(text, table.value.locks);
  if (!whole) {
    // Between two pieces the kernel's places in the table move with every
    // lock taken or given up elsewhere, so a piece may begin past a lock
    // that the one before did not reach. A lock held all along is in one
    // of two readings unless both were torn just there.
    if (Status again = read_table(fd, text, whole); !again.ok()) return {{}, again.error};
    parse_table(text, table.value.locks);
  }
  return table;
}

Sys<bool> is_terminal(int fd) {
  if (int error = injected(Syscall::terminal)) return {false, error};
  if (::isatty(fd) == 1) return {true, 0};
  // Not a terminal is an answer; a closed descriptor is not.
  return {false, errno == EBADF ? EBADF : 0};
}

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
  hung_up = false;
  if (int error = injected(Syscall::poll)) return {false, error};
  pollfd ready{fd, POLLIN, 0};
  const int events = ::poll(&ready, 1, milliseconds);
  if (events == -1) return {false, errno == EINTR ? 0 : errno};
  if (events == 0) return {false, 0};
  hung_up = (ready.revents & POLLIN) == 0;
  return {!hung_up, 0};
}

Status set_signal_handler(int signal, void (*handler)(int), struct sigaction& old) {
  if (int error = injected(Syscall::signal)) return Status{error};
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return status_of(::sigaction(signal, &action, &old));
}

Status restore_signal_handler(int signal, const struct sigaction& old) {
  if (int error = injected(Syscall::signal)) return Status{error};
  return status_of(::sigaction(signal, &old, nullptr));
}

Status sleep_for_milliseconds(int milliseconds) {
  if (int error = injected(Syscall::sleep)) return Status{error};
  timespec moment{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000 * 1000};
  while (::nanosleep(&moment, &moment) == -1) {
    if (errno != EINTR) return Status{errno};
  }
  return Status{};
}

Sys<std::string> real_path(const std::string& path) {
  if (int error = injected(Syscall::real_path, path)) return {{}, error};
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return {{}, errno};
  return {resolved.get(), 0};
}

Status stat_path(const std::string& path, struct statx& status, bool follow) {
  if (int error = injected(Syscall::stat, path)) return Status{error};
  return status_of(statx_at(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, status));
}

Sys<std::string> working_directory() {
  if (int error = injected(Syscall::working_directory)) return {{}, error};
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return {{}, errno};
  return {cwd.get(), 0};
}

std::vector<EnvironmentVariable> environment() {
  // Counted first, so that the list is made in one piece.
  std::size_t count = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) ++count;
  std::vector<EnvironmentVariable> variables;
  variables.reserve(count);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Each byte is looked at once: the name up to its '=', then the value.
    const char* const text = *entry;
    const char* const equals = std::strchr(text, '=');
    if (equals == nullptr) {
      variables.push_back({text, ""});
    } else {
      variables.push_back({std::string_view(text, static_cast<std::size_t>(equals - text)),
                           std::string_view(equals + 1)});
    }
  }
  return variables;
}

Sys<int> open_missing_standard_streams() {
  if (int error = injected(Syscall::standard_streams)) return {0, error};
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    // The lowest free descriptor is the one just found closed. Where there
    // is no /dev/null (a bare chroot), the root directory holds the place:
    // every write to it fails, and no file the run opens can take it.
    int opened = retry([] { return ::open("/dev/null", O_RDWR); });
    if (opened == -1) opened = retry([] { return ::open("/", O_RDONLY | O_DIRECTORY); });
    if (opened == -1) return {closed, errno};
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return {closed, 0};
}

}  // namespace zandrel::posix
