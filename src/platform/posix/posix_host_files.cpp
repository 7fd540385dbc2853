#include "platform/posix/posix_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

HostError failure(int error, HostCall call, std::string host_path,
                  bool directory_exists = true) {
  return HostError{failure_from_errno(error, call, directory_exists),
                   std::move(host_path), cause_from_errno(error)};
}

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Temporary files are ".zandrel-" and six letters or digits: a name no DOS
// program can hold, so that no listing ever shows one.
constexpr std::string_view kTemporaryPrefix = ".zandrel-";
constexpr std::size_t kTemporarySuffix = 6;

bool is_temporary_name(const std::string& name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporarySuffix ||
      name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) {
    return false;
  }
  for (std::size_t i = kTemporaryPrefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string fresh_temporary_name() {
  static constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static std::mt19937_64 random{std::random_device{}()};
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kTemporarySuffix; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Whether the directory a name was looked for in is still there: the one
// behind the handle, unless it has been removed since, or the one by that
// name where there is no handle.
bool still_there(int directory, const std::string& path) {
  struct stat st {};
  if (directory < 0) return posix::stat_path(path, st, true).ok();
  return posix::stat_in(directory, ".", st, true).ok() && st.st_nlink > 0;
}

}  // namespace

PosixHostFiles::PosixHostFiles(const HostSettings& settings)
    : walk_(*this, drives_from_settings(settings)) {
  // CONFIG.DOG, DIRFILE and the temporary files beside it are reached
  // through this handle on the directory the run started in, never by its
  // name, which another program may have given to another directory since.
  const auto& working = walk_.drives().working_directory;
  if (!working) return;
  auto opened = settings.working_directory_is_current
                    ? posix::open_working_directory()
                    : posix::open_directory(*working);
  if (opened.ok()) directory_handles_.emplace(*working, opened.value);
}

PosixHostFiles::~PosixHostFiles() {
  while (!open_.empty()) (void)close(open_.begin()->first);
  for (const auto& [path, fd] : directory_handles_) (void)posix::close_handle(fd);
}

int PosixHostFiles::directory_handle(const std::string& directory) {
  auto known = directory_handles_.find(directory);
  if (known != directory_handles_.end()) return known->second;
  auto opened = posix::open_directory_handle(directory);
  const int fd = opened.ok() ? opened.value : -1;
  if (fd >= 0) directory_handles_.emplace(directory, fd);
  return fd;
}

char PosixHostFiles::current_drive() const { return walk_.drives().current_drive; }

std::optional<std::string> PosixHostFiles::current_directory(char drive) const {
  return walk_.drives().directory_of(drive);
}

HostResult<std::vector<std::string>> PosixHostFiles::read_names(
    const std::string& directory) {
  // A directory held by a handle is read through it.
  auto known = directory_handles_.find(directory);
  auto names = known != directory_handles_.end() ? posix::read_directory_names_at(known->second)
                                                 : posix::read_directory(directory);
  if (!names.ok()) {
    return HostError{failure_from_errno(names.error, HostCall::list, false), directory};
  }
  return std::move(names.value);
}

HostResult<bool> PosixHostFiles::entry_exists(const std::string& path) {
  struct stat st {};
  auto status = posix::stat_path(path, st, false);
  if (status.error == ENOTDIR) return HostError{HostFailure::path_not_found, path};
  if (status.error == EACCES) {
    return HostError{HostFailure::access_denied, path, HostCause::permission_denied};
  }
  return status.ok();
}

std::string PosixHostFiles::join(const std::string& directory,
                                 const std::string& name) const {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

HostResult<HostHandle> PosixHostFiles::open(const std::string& full_path,
                                            Access access, OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::string path = location.path;
  if (!location.found) return HostError{HostFailure::file_not_found, path};

  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= access == Access::read    ? O_RDONLY
           : access == Access::write ? O_WRONLY
                                     : O_RDWR;
  // A message file must not send the write elsewhere, nor block the run on
  // a pipe that nobody writes.
  if (kind == OpenKind::message) flags |= O_NOFOLLOW | O_NONBLOCK;
  // Names are opened in a handle on their directory: the files of the
  // working directory are those of the directory the run started in, and
  // the message files those of the directory that was listed, even when
  // either is renamed meanwhile.
  const int directory = location.name.empty() ? -1 : directory_handle(location.directory);
  auto fd = directory >= 0 ? posix::open_in(directory, location.name, flags)
                           : posix::open_file(path, flags);
  if (!fd.ok()) {
    if (kind == OpenKind::message && (fd.error == ENXIO || fd.error == ENODEV)) {
      return HostError{HostFailure::access_denied, path, HostCause::device};
    }
    // The lookup may have been served from the cache: whether the directory
    // itself is gone decides between a missing file and a missing path.
    const bool directory_exists = fd.error != ENOENT || still_there(directory, location.directory);
    HostError refused = failure(fd.error, HostCall::open, path, directory_exists);
    // A message file's own link is refused, not followed; any other name's
    // links are followed, and ELOOP then means they never end.
    if (fd.error == ELOOP && kind != OpenKind::message) refused.cause = HostCause::link_loop;
    return refused;
  }
  auto refuse = [&](HostFailure why, HostCause cause) -> HostResult<HostHandle> {
    (void)posix::close_handle(fd.value);
    return HostError{why, path, cause};
  };
  struct stat st {};
  if (auto status = posix::stat_handle(fd.value, st); !status.ok()) {
    return refuse(failure_from_errno(status.error, HostCall::open), cause_from_errno(status.error));
  }
  if (S_ISDIR(st.st_mode)) return refuse(HostFailure::access_denied, HostCause::directory);
  if (kind == OpenKind::message && !S_ISREG(st.st_mode)) {
    return refuse(HostFailure::access_denied, HostCause::device);
  }
  if (S_ISREG(st.st_mode)) {
    // No write permission bit at all is the read-only attribute, which
    // holds for root as well.
    if (access != Access::read && (st.st_mode & 0222) == 0) {
      return refuse(HostFailure::access_denied, HostCause::read_only_file);
    }
    if (auto status = posix::lock_whole_file(fd.value, access != Access::read);
        !status.ok()) {
      const HostFailure why = failure_from_errno(status.error, HostCall::open);
      HostCause cause = cause_from_errno(status.error);
      if (why == HostFailure::sharing_violation) {
        cause = posix::conflicting_lock_is_shared(fd.value) ? HostCause::locked_shared
                                                            : HostCause::locked_exclusive;
      }
      return refuse(why, cause);
    }
  }
  OpenFile file;
  file.fd = fd.value;
  file.access = access;
  file.host_path = path;
  open_.emplace(fd.value, std::move(file));
  return fd.value;
}

HostResult<Done> PosixHostFiles::probe(const std::string& full_path, Access access,
                                       OpenKind kind) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::string& path = location.path;
  if (!location.found) return HostError{HostFailure::file_not_found, path};
  // A handle that only names the file: its data is not opened, so no lease
  // is broken, no watcher sees an open, and a pipe or device stays shut.
  int flags = O_PATH | O_CLOEXEC;
  if (kind == OpenKind::message) flags |= O_NOFOLLOW;
  const int directory = location.name.empty() ? -1 : directory_handle(location.directory);
  auto fd = directory >= 0 ? posix::open_in(directory, location.name, flags)
                           : posix::open_file(path, flags);
  if (!fd.ok()) {
    const bool directory_exists = fd.error != ENOENT || still_there(directory, location.directory);
    return failure(fd.error, HostCall::open, path, directory_exists);
  }
  auto answer = [&](std::optional<HostError> refusal) -> HostResult<Done> {
    (void)posix::close_handle(fd.value);
    if (refusal) return *refusal;
    return Done{};
  };
  struct stat st {};
  if (auto status = posix::stat_handle(fd.value, st); !status.ok()) {
    return answer(failure(status.error, HostCall::open, path));
  }
  if (S_ISLNK(st.st_mode)) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::symbolic_link});
  }
  if (S_ISDIR(st.st_mode)) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::directory});
  }
  if (!S_ISREG(st.st_mode)) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::device});
  }
  if (access != Access::read && (st.st_mode & 0222) == 0) {
    return answer(HostError{HostFailure::access_denied, path, HostCause::read_only_file});
  }
  const int wanted = access == Access::read    ? R_OK
                     : access == Access::write ? W_OK
                                               : R_OK | W_OK;
  if (auto allowed = posix::access_handle(fd.value, wanted); !allowed.ok()) {
    return answer(failure(allowed.error, HostCall::open, path));
  }
  // Another program's lock stands in the way of the lock the open would
  // take: any of them of an exclusive one, an exclusive one of a shared.
  for (const posix::HeldLock& held : posix::locks_of_others(st.st_dev, st.st_ino)) {
    if (held.exclusive || access != Access::read) {
      return answer(HostError{HostFailure::sharing_violation, path,
                              held.exclusive ? HostCause::locked_exclusive
                                             : HostCause::locked_shared});
    }
  }
  return answer(std::nullopt);
}

HostResult<FileIdentity> PosixHostFiles::identity(HostHandle handle) {
  auto& file = open_.at(handle);
  struct stat st {};
  if (auto status = posix::stat_handle(file.fd, st); !status.ok()) {
    return failure(status.error, HostCall::read, file.host_path);
  }
  return identity_of(st);
}

HostResult<bool> PosixHostFiles::is_character_device(HostHandle handle) {
  auto& file = open_.at(handle);
  struct stat st {};
  if (auto status = posix::stat_handle(file.fd, st); !status.ok()) {
    return failure(status.error, HostCall::read, file.host_path);
  }
  return S_ISCHR(st.st_mode);
}

HostResult<Done> PosixHostFiles::set_raw_mode(HostHandle handle) {
  auto& file = open_.at(handle);
  if (!::isatty(file.fd) || file.saved_terminal) return Done{};
  termios settings {};
  if (::tcgetattr(file.fd, &settings) != 0) {
    return HostError{HostFailure::hardware_fault, file.host_path};
  }
  termios raw = settings;
  ::cfmakeraw(&raw);
  if (::tcsetattr(file.fd, TCSANOW, &raw) != 0) {
    return HostError{HostFailure::hardware_fault, file.host_path};
  }
  file.saved_terminal = settings;
  return Done{};
}

HostResult<std::size_t> PosixHostFiles::read(HostHandle handle,
                                             std::span<char> buffer) {
  auto& file = open_.at(handle);
  auto got = posix::read_some(file.fd, buffer.data(), buffer.size());
  if (!got.ok()) return failure(got.error, HostCall::read, file.host_path);
  return got.value;
}

HostResult<Done> PosixHostFiles::seek(HostHandle handle, std::uint64_t offset) {
  open_.at(handle).position = offset;
  return Done{};
}

HostResult<std::size_t> PosixHostFiles::write(HostHandle handle,
                                              std::string_view bytes) {
  auto& file = open_.at(handle);
  if (file.access == Access::read) {
    return HostError{HostFailure::access_denied, file.host_path};
  }
  auto put = posix::write_at(file.fd, bytes.data(), bytes.size(), file.position);
  if (!put.ok()) return failure(put.error, HostCall::write, file.host_path);
  file.position += put.value;
  return put.value;
}

HostResult<Done> PosixHostFiles::close(HostHandle handle) {
  auto at = open_.find(handle);
  if (at == open_.end()) return Done{};
  OpenFile file = std::move(at->second);
  open_.erase(at);
  if (file.saved_terminal) (void)::tcsetattr(file.fd, TCSANOW, &*file.saved_terminal);
  if (auto status = posix::close_handle(file.fd); !status.ok()) {
    return failure(status.error, HostCall::close, file.host_path);
  }
  return Done{};
}

std::string PosixHostFiles::host_path(HostHandle handle) const {
  auto at = open_.find(handle);
  return at == open_.end() ? std::string() : at->second.host_path;
}

std::string PosixHostFiles::host_path(const std::string& full_path) {
  return walk_.host_path(full_path);
}

HostResult<Done> PosixHostFiles::remove(const std::string& full_path,
                                        const std::optional<FileIdentity>& only) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  if (!location.found) return HostError{HostFailure::file_not_found, location.path};
  const int directory = location.name.empty() ? -1 : directory_handle(location.directory);
  if (directory < 0) {
    if (auto status = posix::unlink_path(location.path); !status.ok()) {
      return failure(status.error, HostCall::remove, location.path);
    }
    walk_.removed(location);
    return Done{};
  }
  if (only) {
    struct stat st {};
    auto status = posix::stat_in(directory, location.name, st, false);
    if (!status.ok()) return failure(status.error, HostCall::remove, location.path);
    if (!(identity_of(st) == *only)) {
      return HostError{HostFailure::file_not_found, location.path, HostCause::replaced};
    }
  }
  if (auto status = posix::unlink_in(directory, location.name); !status.ok()) {
    return failure(status.error, HostCall::remove, location.path);
  }
  walk_.removed(location);
  return Done{};
}

HostResult<std::vector<DirEntry>> PosixHostFiles::list_directory(
    const std::string& full_dir, const EntryFilter& wanted) {
  auto directory = walk_.locate_directory(full_dir);
  if (!directory.ok()) return directory.error();
  const std::string& path = directory.value();
  // The working directory is listed through the handle taken at the start;
  // any other directory through a handle taken now.
  const bool working = path == walk_.drives().working_directory;
  auto opened = working ? posix::Sys<int>{directory_handle(path), 0} : posix::open_directory(path);
  if (!opened.ok() || opened.value < 0) {
    walk_.forget(path);
    const int error = opened.ok() ? EBADF : opened.error;
    return failure(error, HostCall::list, path, error != ENOENT);
  }
  // The listing reads the directory afresh; the index it leaves serves every
  // later lookup in it.
  auto listed = posix::read_directory_at(
      opened.value,
      [](const std::string& name, void* filter) {
        return (*static_cast<const EntryFilter*>(filter))(name);
      },
      const_cast<EntryFilter*>(&wanted));
  if (!listed.ok()) {
    if (!working) (void)posix::close_handle(opened.value);
    walk_.forget(path);
    return failure(listed.error, HostCall::list, path);
  }
  // The message files of this listing are opened through this handle: they
  // are the files of the directory that was listed, even when it is renamed
  // or replaced by a symbolic link before they are flagged.
  if (!working) {
    if (auto known = directory_handles_.find(path); known != directory_handles_.end()) {
      (void)posix::close_handle(known->second);
      known->second = opened.value;
    } else {
      directory_handles_.emplace(path, opened.value);
    }
  }
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  entries.reserve(listed.value.size());
  names.reserve(listed.value.size());
  for (const posix::EntryStatus& item : listed.value) {
    DirEntry entry;
    entry.name = item.name;
    names.push_back(item.name);
    if (item.known) {
      entry.directory = S_ISDIR(item.status.st_mode);
      entry.size = static_cast<std::uint64_t>(item.status.st_size);
      entry.modified = item.status.st_mtime;
    }
    entries.push_back(std::move(entry));
  }
  // The walk keeps the names listed. Every spelling of a listed name is
  // listed too (DOS names and patterns do not see letter case), so each
  // message file is found among them; any other name misses and is looked
  // up on the disk again, as every cached miss is.
  walk_.refresh(path, std::move(names));
  return entries;
}

void PosixHostFiles::remove_dead_temporaries(int directory, bool& removable) {
  auto names = posix::read_directory_names_at(directory);
  if (!names.ok()) return;
  for (const std::string& name : names.value) {
    if (!is_temporary_name(name)) continue;
    // A live run holds a lock on the temporary file it writes; one that
    // can be locked was left by a run that died.
    auto fd = posix::open_in(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd.ok()) continue;
    struct stat st {};
    const bool dead = posix::stat_handle(fd.value, st).ok() && S_ISREG(st.st_mode) &&
                      posix::lock_exclusive_flock(fd.value).ok();
    if (dead) {
      auto gone = posix::unlink_in(directory, name);
      if (!gone.ok() && gone.error != ENOENT) removable = false;
    }
    (void)posix::close_handle(fd.value);
  }
}

HostResult<FileIdentity> PosixHostFiles::replace_file(const std::string& full_path,
                                                      std::string_view content) {
  auto located = walk_.locate(full_path);
  if (!located.ok()) return located.error();
  const Location& location = located.value();
  const std::string& target = location.path;
  const int directory = directory_handle(location.directory);
  if (directory < 0 || location.name.empty()) {
    return HostError{HostFailure::path_not_found, target};
  }
  // Whatever goes wrong, the old file of that name must not stand in for
  // the new one: it goes, and the cache forgets it.
  auto refuse = [&](HostError error) -> HostResult<FileIdentity> {
    (void)posix::unlink_in(directory, location.name);
    walk_.removed(location);
    return error;
  };
  auto refuse_errno = [&](int error) { return refuse(failure(error, HostCall::create, target)); };
  // The old name goes first, so that a symbolic link there is replaced and
  // not followed; a directory that will not let it go gets no new file.
  auto clear_name = [&]() -> posix::Status {
    auto gone = posix::unlink_in(directory, location.name);
    if (!gone.ok() && gone.error == ENOENT) return posix::Status{};
    return gone;
  };

  // A file without a name is written whole and only then named: a run cut
  // short at any moment leaves neither a partial file nor a temporary one.
  auto unnamed = posix::open_unnamed(directory);
  if (unnamed.ok()) {
    auto written = posix::write_all(unnamed.value, content.data(), content.size());
    struct stat st {};
    if (written.ok()) written = posix::stat_handle(unnamed.value, st);
    posix::Status cleared;
    posix::Status linked{written.error};
    if (written.ok()) {
      // A name made again meanwhile is taken away again.
      for (int attempt = 0; attempt < 3; ++attempt) {
        cleared = clear_name();
        if (!cleared.ok()) break;
        linked = posix::link_unnamed(unnamed.value, directory, location.name);
        if (linked.error != EEXIST) break;
      }
    }
    auto closed = posix::close_handle(unnamed.value);
    if (!cleared.ok()) return refuse_errno(cleared.error);
    if (linked.ok() && !closed.ok()) linked = closed;
    if (linked.ok()) {
      walk_.added(location);
      return identity_of(st);
    }
    // A handle that cannot be named (no /proc, no capability to link it)
    // leaves the named way below; every other failure is the answer.
    if (!written.ok() || (linked.error != EPERM && linked.error != ENOENT)) {
      return refuse_errno(linked.error);
    }
  } else if (!posix::unnamed_unsupported(unnamed.error)) {
    return refuse_errno(unnamed.error);
  }

  // A temporary file, renamed over the name once written. A run that died
  // left its own behind: it is cleared away first. Where nothing can be
  // removed, no temporary file is made, for it could never go again.
  bool removable = true;
  remove_dead_temporaries(directory, removable);
  if (auto cleared = clear_name(); !cleared.ok()) return refuse_errno(cleared.error);
  if (!removable || posix::append_only(directory)) {
    return refuse(HostError{HostFailure::access_denied, target, HostCause::append_only});
  }
  std::string temporary;
  posix::Sys<int> fd{-1, EEXIST};
  for (int attempt = 0; attempt < 100 && fd.error == EEXIST; ++attempt) {
    temporary = fresh_temporary_name();
    fd = posix::open_in(directory, temporary, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                        0666);
  }
  if (!fd.ok()) return refuse_errno(fd.error);
  // Held while it is written, so that no other run takes it for a dead
  // run's file.
  auto written = posix::lock_whole_file(fd.value, true);
  if (written.ok()) written = posix::write_all(fd.value, content.data(), content.size());
  struct stat st {};
  if (written.ok()) written = posix::stat_handle(fd.value, st);
  // Renaming over the old name replaces a symbolic link there instead of
  // writing through it.
  posix::Status renamed{written.error};
  if (written.ok()) renamed = posix::rename_in(directory, temporary, location.name);
  auto closed = posix::close_handle(fd.value);
  if (!renamed.ok()) {
    (void)posix::unlink_in(directory, temporary);
    return refuse_errno(renamed.error);
  }
  if (!closed.ok()) return refuse_errno(closed.error);
  walk_.added(location);
  return identity_of(st);
}

HostResult<std::uint64_t> PosixHostFiles::free_bytes(char drive) {
  const auto& root = walk_.drives().root(drive);
  if (!root) return HostError{HostFailure::unknown_unit, ""};
  auto free = posix::free_bytes(*root);
  if (!free.ok()) return failure(free.error, HostCall::list, *root);
  return free.value;
}

}  // namespace zandrel
